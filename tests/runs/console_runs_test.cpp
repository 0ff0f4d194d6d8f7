// Runs of the real binary on POSIX systems about standard output: one that
// fails, and a terminal, which sees names that would control it escaped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "posix_runs.h"

namespace {

const std::string usage = console_usage();

class console_run : public posix_run { };

TEST_F(console_run, console_that_fails_leaves_the_list_complete)
{
    put("A.C", "#include \"a.h\"\n");
    struct console_case {
        stdout_to out;
        std::string err;
    } cases[] = {
        {stdout_to::dev_full, "hdrscan: stdout: No space left on device\n"},
        {stdout_to::closed, "hdrscan: stdout: Bad file descriptor\n"},
        {stdout_to::broken_pipe, "hdrscan: stdout: Broken pipe\n"},
    };
    for (const console_case& c : cases) {
        run_result r = run_tool(dir, {}, {c.out});
        EXPECT_EQ(list(), "A.OBJ:\ta.h \r\n\r\n") << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1) << c.err;
    }
    // And a source of 2 MiB of include lines, whose names are many read
    // buffers' worth: the console makes no room for them, the list takes
    // them all.
    std::string big;
    std::string names;
    for (int i = 0; big.size() < (size_t {2} << 20); ++i) {
        std::string name = "h" + std::to_string(i) + ".h";
        big += "#include \"" + name + "\"\n";
        names += name + " ";
    }
    put("BIG.C", big);
    std::string listed = "BIG.OBJ:\t" + names + "\r\n\r\n";
    for (const console_case& c : cases) {
        run_result r = run_tool(dir, {}, {c.out});
        std::string got = list();
        EXPECT_EQ(got.size(), listed.size() + std::string("A.OBJ:\ta.h \r\n\r\n").size()) << c.err;
        EXPECT_NE(got.find(listed), std::string::npos) << c.err;
        EXPECT_NE(got.find("A.OBJ:\ta.h \r\n\r\n"), std::string::npos) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1) << c.err;
    }
    remove_tree(at("BIG.C"));
    // The usage text is console output too; the run stays a usage error.
    run_result r = run_tool(dir, {"-o"}, {stdout_to::dev_full});
    EXPECT_EQ(r.err, "hdrscan: stdout: No space left on device\n");
    EXPECT_EQ(r.status, 2);
}

// A terminal obeys the C1 controls, which UTF-8 writes as C2 80 to C2 9F and
// which a terminal in an 8-bit mode also takes from single bytes 80 to 9F:
// an include line must not reach one as control. Where the console is a
// file or a pipe, and in the list, the names keep their bytes.
TEST_F(console_run, terminal_sees_high_bytes_escaped_a_file_sees_them_as_they_are)
{
    put("S.C",
        "#include \"\xc3\xa9t\xc3\xa9.h\"\n"  // UTF-8 letters: shown as they are
        "#include \"\xc2\x9b"
        "31m.h\"\n"  // CSI in UTF-8
        "#include \"\x9b"
        "2J.h\"\n"                    // CSI as one byte
        "#include \"x\xe2\x82.h\"\n"  // a character broken off
        "#include \"\xfe.h\"\n");
    put("\xc2\x9bQ.C", "#include \"q.h\"\n");
    const std::string names = "\xc3\xa9t\xc3\xa9.h \xc2\x9b"
                              "31m.h \x9b"
                              "2J.h x\xe2\x82.h \xfe.h ";
    const std::string shown = "\xc3\xa9t\xc3\xa9.h \\302\\23331m.h \\2332J.h x\\342\\202.h \\376.h ";
    for (stdout_to where : {stdout_to::terminal, stdout_to::file}) {
        run_options how;
        how.out = where;
        run_result r = run_tool(dir, {}, how);
        bool terminal = where == stdout_to::terminal;
        std::string s_entry = "S.OBJ:\t" + (terminal ? shown : names) + "\r\n";
        std::string q_entry = (terminal ? "\\302\\233Q" : "\xc2\x9bQ") + std::string(".OBJ:\tq.h \r\n");
        // Directory order decides which source comes first.
        EXPECT_TRUE(r.out == "*.CPP\r\n*.C\r\n" + s_entry + q_entry ||
            r.out == "*.CPP\r\n*.C\r\n" + q_entry + s_entry)
            << r.out;
        std::string listed = list();
        EXPECT_NE(listed.find("S.OBJ:\t" + names + "\r\n\r\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find("\xc2\x9bQ.OBJ:\tq.h \r\n\r\n"), std::string::npos) << listed;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Each length of UTF-8 at both of its ends reaches a terminal as it is, in
// an object name and in an include name, and every byte just past them
// escaped (utf8_edges): overlong forms, surrogates, a character cut short
// or followed by one byte too many. A file keeps the bytes.
TEST_F(console_run, terminal_sees_every_length_of_utf8_whole_and_the_bytes_past_them_escaped)
{
    const std::vector<shown_bytes> edges = utf8_edges();
    std::vector<std::string> sources;
    for (size_t k = 0; k < edges.size(); ++k) {
        sources.push_back("S" + std::to_string(k) + edges[k].bytes + ".C");
        put(sources.back(), "#include \"x" + edges[k].bytes + ".h\"\n");
    }
    for (stdout_to where : {stdout_to::terminal, stdout_to::file}) {
        SCOPED_TRACE(where == stdout_to::terminal ? "terminal" : "file");
        run_options how;
        how.out = where;
        run_result r = run_tool(dir, {}, how);
        std::string console = "*.CPP\r\n*.C\r\n";
        std::string listed;
        for (const std::string& n : directory_order(dir)) {
            size_t k = static_cast<size_t>(std::find(sources.begin(), sources.end(), n) - sources.begin());
            if (k == sources.size())
                continue;
            const std::string& form = where == stdout_to::terminal ? edges[k].shown : edges[k].bytes;
            const std::string tail = ".OBJ:\tx";
            console += "S" + std::to_string(k) + form + tail + form + ".h \r\n";
            listed += "S" + std::to_string(k) + edges[k].bytes + tail + edges[k].bytes + ".h \r\n\r\n";
        }
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(list(), listed);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
