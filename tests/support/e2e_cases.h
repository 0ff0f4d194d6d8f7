// The end-to-end cases that every build runs, the Linux, Windows and DOS
// ones alike: the directory's contents, the command line, and the entries
// each source must give. Only the case rule of the include names differs
// between builds, and for DOS the 8.3 names that DOS shows.
#ifndef HDRSCAN_TESTS_E2E_CASES_H
#define HDRSCAN_TESTS_E2E_CASES_H

#include <string>
#include <utility>
#include <vector>

using files = std::vector<std::pair<std::string, std::string>>;

struct e2e_case {
    const char* what;
    files put;                      // files to make before the run ("NAME/" makes a directory)
    std::vector<std::string> args;  // the command line after the program
    files entries;                  // source name and its entry line, without the line end
    std::string list_name;          // the list file the run writes
    std::string usage;              // for a refused command line: the whole console; no list is made
    std::string err = "";  // standard error, its lines ending in LF (the system's line end in its place)
};

// The bytes of a name and the form a terminal and a message show them in.
struct shown_bytes {
    std::string bytes;
    std::string shown;
};

// The characters at both ends of each length of UTF-8 past the C1
// controls, which are shown as they are, and the bytes just past them,
// which a terminal could take for a control or a character they are not
// and which are escaped byte by byte: the C1 controls, overlong forms of
// every length, surrogates, values past U+10FFFF, bytes that begin no
// character or leave one unfinished. None holds 0xFF, which no name of
// the list holds.
std::vector<shown_bytes> utf8_edges();

// The usage text as the console shows it, with DOS line ends.
std::string console_usage();

// The cases, with include names lowered when fold_case is set.
std::vector<e2e_case> e2e_cases(bool fold_case);

// The console and list bytes a generating run of c gives, for the names of
// its directory in the order the system lists them: every CPP source's
// entry, then every C source's.
void expected_output(
    const e2e_case& c, const std::vector<std::string>& order, std::string* console, std::string* list);

// err of a case as the system writes it: each LF as plat_message_end.
std::string expected_err(const e2e_case& c);

// Makes the files of put in dir ("NAME/" makes a directory).
void put_files(const std::string& dir, const files& put);

// text with 'a' to 'z' raised.
std::string upper_case(std::string text);

#endif
