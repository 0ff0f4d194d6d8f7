// End to end on POSIX systems: the runs that need what only they have (full
// devices, closed and broken standard output, permission bits), console,
// list file, standard error and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_cases.h"
#include "files.h"
#include "fixture.h"
#include "run.h"

namespace {

const std::string usage = console_usage();

class run_test : public folder_test {
protected:
    void put(const std::string& name, const std::string& bytes) { write_file(dir + "/" + name, bytes); }
    std::string list(const std::string& name = "DEPENDS.LST") { return read_file(dir + "/" + name); }
};

TEST_F(run_test, list_name_of_the_longest_path_is_used_one_past_gets_the_usage_text)
{
    // 4095 bytes is the longest path the system takes: "./" steps make one
    // that names a file here. One byte more is refused before anything is
    // made.
    put("A.C", "#include \"a.h\"\n");
    std::string steps;
    for (int i = 0; i < 2045; ++i)
        steps += "./";
    struct length_case {
        std::string list_name;  // relative to dir
        std::string made;       // the file the list lands in; empty for none
    } cases[] = {
        {steps + "X.LST", "X.LST"},
        {steps + "XY.LST", ""},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.list_name.size());
        run_result r = run_tool(dir, {"-o", c.list_name});
        EXPECT_EQ(r.out, c.made.empty() ? usage : "*.CPP\r\n*.C\r\nA.OBJ:\ta.h \r\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        if (!c.made.empty()) {
            EXPECT_EQ(list(c.made), "A.OBJ:\ta.h \r\n\r\n");
        }
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
        EXPECT_FALSE(path_exists(dir + "/XY.LST"));
    }
}

TEST_F(run_test, list_name_longer_than_127_is_used_whole)
{
    ASSERT_EQ(mkdir((dir + "/" + std::string(200, 'd')).c_str(), 0755), 0);
    std::string name = std::string(200, 'd') + "/" + std::string(150, 'l');
    run_result r = run_tool(dir, {"-o", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(path_exists(dir + "/" + name));
}

TEST_F(run_test, list_file_that_cannot_be_created)
{
    put("A.C", "#include \"a.h\"\n");
    ASSERT_EQ(mkdir((dir + "/ADIR").c_str(), 0755), 0);
    struct failure_case {
        std::string name;
        std::string reason;
    } cases[] = {
        {"ADIR", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const failure_case& c : cases) {
        run_result r = run_tool(dir, {"-o", c.name});
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "hdrscan: " + c.name + ": " + c.reason + "\n") << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
    }
}

TEST_F(run_test, list_file_on_a_full_disk)
{
    put("A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "/dev/full"});
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\nA.OBJ:\ta.h \r\n");
    EXPECT_EQ(r.err, "hdrscan: /dev/full: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    // A device is never taken away, whatever failed on it.
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(run_test, list_cut_short_is_taken_away)
{
    // A list of about 6 KiB, cut by a file size limit of 4 KiB: a cut list
    // would be newer than every source, and make would trust it.
    for (int i = 0; i < 100; ++i)
        put("S" + std::to_string(i) + ".C",
            "#include \"header_" + std::to_string(i) + "_with_a_long_name.h\"\n");
    ASSERT_EQ(symlink("target.lst", (dir + "/LINK.LST").c_str()), 0);
    struct cut_case {
        const char* what;
        std::string old_list;  // what the list held before the run; empty for none
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a new list", "", {}, "hdrscan: DEPENDS.LST: File too large (list removed)\n"},
        {"an old list emptied", "old entries\r\n\r\n", {},
            "hdrscan: DEPENDS.LST: File too large (list removed)\n"},
        {"a list named through a link", "", {"-o", "LINK.LST"},
            "hdrscan: LINK.LST: File too large (list emptied)\n"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.old_list.empty())
            put("DEPENDS.LST", c.old_list);
        run_options how;
        how.out = stdout_to::dev_null;
        how.file_size_limit = 4096;
        run_result r = run_tool(dir, c.args, how);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
    }
    // The link stays, and what it leads to is empty, not cut.
    struct stat st;
    ASSERT_EQ(lstat((dir + "/LINK.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(path_exists(dir + "/target.lst"));
    EXPECT_EQ(list("target.lst"), "");
    // Without the limit the same run writes the whole list.
    run_result r = run_tool(dir, {}, {stdout_to::dev_null});
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(list().size(), 4096u);
}

TEST_F(run_test, source_that_opens_but_cannot_be_read)
{
    // Reading a process's memory at offset 0 opens fine and fails with EIO.
    put("A.C", "#include \"a.h\"\n");
    ASSERT_EQ(symlink("/proc/self/mem", (dir + "/BAD.C").c_str()), 0);
    put("Z.C", "#include \"z.h\"\n");
    const std::string message = "hdrscan: BAD.C: Input/output error\n";
    std::string console = "*.CPP\r\n*.C\r\n";
    std::string merged = console;
    std::string listed;
    for (const std::string& n : directory_order(dir)) {
        std::string entry = n == "A.C" ? "A.OBJ:\ta.h " : n == "Z.C" ? "Z.OBJ:\tz.h " : "BAD.OBJ:\t";
        console += entry + "\r\n";
        listed += entry + "\r\n\r\n";
        // The message comes after the source's entry is complete.
        merged += entry + "\r\n" + (n == "BAD.C" ? message : "");
    }
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list(), listed);
    // Both streams into one file, as "hdrscan > log 2>&1" gives them.
    run_result m = run_tool(dir, {}, {stdout_to::stderr_file});
    EXPECT_EQ(m.err, merged);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(list(), listed);
    // With standard error closed the message goes nowhere: the list file,
    // opened first, must not take the free descriptor 2.
    run_options closed;
    closed.stderr_closed = true;
    run_result c = run_tool(dir, {}, closed);
    EXPECT_EQ(c.out, console);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(list(), listed);
}

TEST_F(run_test, console_that_fails_leaves_the_list_complete)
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
    // The usage text is console output too.
    run_result r = run_tool(dir, {"-o"}, {stdout_to::dev_full});
    EXPECT_EQ(r.err, "hdrscan: stdout: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(run_test, unreadable_directory_is_reported)
{
    // Writable and searchable, so the list can be made, but not readable.
    ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
    run_result r = run_tool(dir, {}, {stdout_to::file, true});
    chmod(dir.c_str(), 0755);
    if (r.status == 126)
        GTEST_SKIP() << "user 65534 cannot enter " << dir;
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n");
    EXPECT_EQ(r.err, "hdrscan: .: Permission denied\nhdrscan: .: Permission denied\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list(), "");
}

}  // namespace

namespace {

// A terminal obeys the C1 controls, which UTF-8 writes as C2 80 to C2 9F and
// which a terminal in an 8-bit mode also takes from single bytes 80 to 9F:
// an include line must not reach one as control. Where the console is a
// file or a pipe, and in the list, the names keep their bytes.
TEST_F(run_test, terminal_sees_high_bytes_escaped_a_file_sees_them_as_they_are)
{
    put("S.C",
        "#include \"\xc3\xa9t\xc3\xa9.h\"\n"  // UTF-8 letters: shown as they are
        "#include \"\xc2\x9b"
        "31m.h\"\n"  // CSI in UTF-8
        "#include \"\x9b"
        "2J.h\"\n"                    // CSI as one byte
        "#include \"x\xe2\x82.h\"\n"  // a character broken off
        "#include \"\xff.h\"\n");
    put("\xc2\x9bQ.C", "#include \"q.h\"\n");
    const std::string names = "\xc3\xa9t\xc3\xa9.h \xc2\x9b"
                              "31m.h \x9b"
                              "2J.h x\xe2\x82.h \xff.h ";
    const std::string shown = "\xc3\xa9t\xc3\xa9.h \\302\\23331m.h \\2332J.h x\\342\\202.h \\377.h ";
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

}  // namespace
