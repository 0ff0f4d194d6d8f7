// Helpers shared by the tests: temporary directories, files, running the
// real binary, and a plain reference reading of the text and piece rules.
#ifndef HDRSCAN_TESTS_SUPPORT_H
#define HDRSCAN_TESTS_SUPPORT_H

#include <string>
#include <vector>

#include "reference.h"

// Makes a fresh empty directory under the system's temporary folder and
// returns its path.
std::string make_temp_dir();

// Removes path and everything below it; missing paths are fine.
void remove_tree(const std::string& path);

// Writes bytes to path, replacing the file.
void write_file(const std::string& path, const std::string& bytes);

// Returns the bytes of the file at path; empty when it cannot be read.
std::string read_file(const std::string& path);

// Tells whether path exists (without following a final link).
bool path_exists(const std::string& path);

// Names in dir in the order readdir gives them.
std::vector<std::string> directory_order(const std::string& dir);

// How the tool's standard output is set up for a run.
enum class stdout_to { file, dev_full, closed, broken_pipe };

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output (empty unless captured)
    std::string err;  // standard error
};

// Runs the real binary in dir with args (argument 0 is added) and waits.
// With as_nobody, a run started as root drops to user 65534 first, so that
// permission bits apply.
run_result run_tool(const std::string& dir, const std::vector<std::string>& args,
    stdout_to out = stdout_to::file, bool as_nobody = false);

// The pieces that the production reader yields for bytes, read through a
// descriptor in reads of chunk bytes; with holding, only the pieces holding
// word. A read error fails the calling test.
std::vector<std::string> production_pieces(
    const std::string& bytes, size_t chunk, bool holding, const char* word = "#include", size_t size = 255);

// Console and list file bytes of scan_source run in-process on path,
// with its result.
struct scan_capture {
    int result = -1;
    std::string console;
    std::string list;
    std::string err;
};
scan_capture capture_scan(const std::string& path);

#endif
