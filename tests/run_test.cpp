// End to end on POSIX systems: the runs that need what only they have (full
// devices, closed and broken standard output, permission bits), console,
// list file, standard error and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string usage_text = "HDRSCAN v0.1, make dependencies from quoted includes\r\n"
                               "  usage:  HDRSCAN [-o depfile]\r\n";

class run_test : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    void put(const std::string& name, const std::string& bytes) { write_file(dir + "/" + name, bytes); }
    std::string list(const std::string& name = "DEPENDS.LST") { return read_file(dir + "/" + name); }

    std::string dir;
};

TEST_F(run_test, list_name_past_the_longest_path_gets_the_usage_text)
{
    put("A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", std::string(4096, 'n')});
    EXPECT_EQ(r.out, usage_text);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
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
        run_result r = run_tool(dir, {}, c.out);
        EXPECT_EQ(list(), "A.OBJ:\ta.h \r\n\r\n") << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1) << c.err;
    }
    // The usage text is console output too.
    run_result r = run_tool(dir, {"-o"}, stdout_to::dev_full);
    EXPECT_EQ(r.err, "hdrscan: stdout: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(run_test, unreadable_directory_is_reported)
{
    // Writable and searchable, so the list can be made, but not readable.
    ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
    run_result r = run_tool(dir, {}, stdout_to::file, true);
    chmod(dir.c_str(), 0755);
    if (r.status == 126)
        GTEST_SKIP() << "user 65534 cannot enter " << dir;
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n");
    EXPECT_EQ(r.err, "hdrscan: .: Permission denied\nhdrscan: .: Permission denied\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list(), "");
}

}  // namespace
