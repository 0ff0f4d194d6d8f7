// End to end: the real binary in a fresh directory, console, list file,
// standard error and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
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

    // The C sources' entries in the order the directory yields them.
    std::vector<std::string> ordered(const std::vector<std::string>& names)
    {
        std::vector<std::string> out;
        for (const std::string& n : directory_order(dir)) {
            for (const std::string& w : names) {
                if (n == w)
                    out.push_back(n);
            }
        }
        return out;
    }

    std::string dir;
};

TEST_F(run_test, worked_example)
{
    put("MAIN.CPP",
        "#include <types.h>\r\n#include \"Util.h\"\r\n#INCLUDE \"CONFIG.H\"\r\n"
        "// #include \"old.h\"\r\nint main(void);\r\n");
    put("UTIL.C", "#include \"util.h\"\r\n");
    put("EMPTY.C", "int empty;\r\n");
    // Where file names keep their case, so do the include names.
    std::string main_entry = plat_names_ignore_case ? "MAIN.OBJ:\tutil.h config.h old.h \r\n"
                                                    : "MAIN.OBJ:\tUtil.h CONFIG.H old.h \r\n";
    std::string console = "*.CPP\r\n" + main_entry + "*.C\r\n";
    std::string listed = main_entry + "\r\n";
    for (const std::string& c : ordered({"UTIL.C", "EMPTY.C"})) {
        std::string line = c == "UTIL.C" ? "UTIL.OBJ:\tutil.h \r\n" : "EMPTY.OBJ:\t\r\n";
        console += line;
        listed += line + "\r\n";
    }
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.out.size(), 78u);
    EXPECT_EQ(list(), listed);
    EXPECT_EQ(list().size(), 72u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(run_test, empty_directory_gives_an_empty_list_and_replaces_an_old_one)
{
    put("DEPENDS.LST", "stale bytes of an older, longer list\r\n");
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(path_exists(dir + "/DEPENDS.LST"));
    EXPECT_EQ(list(), "");
}

TEST_F(run_test, option_forms_name_the_list_file)
{
    put("A.C", "#include \"a.h\"\n");
    const char* forms[] = {"-o", "-O", "/o", "/O", "x-oy", "--output"};
    for (const char* form : forms) {
        run_result r = run_tool(dir, {form, "Deps.Out"});
        EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\nA.OBJ:\ta.h \r\n") << form;
        EXPECT_EQ(list("Deps.Out"), "A.OBJ:\ta.h \r\n\r\n") << form;
        EXPECT_EQ(r.status, 0) << form;
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST")) << form;
        unlink((dir + "/Deps.Out").c_str());
    }
}

struct usage_case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
};

TEST_F(run_test, refused_command_lines_get_the_usage_text_and_change_nothing)
{
    put("A.C", "#include \"a.h\"\n");
    const usage_case cases[] = {
        {"one argument", {"-o"}, usage_text},
        {"name in the option word", {"-oDEPS.LST"}, usage_text},
        {"three arguments", {"-o", "a", "b"}, usage_text},
        {"two without the option", {"x", "y z"}, "x, y z\r\n" + usage_text},
        {"percent in the echo", {"%s", "%n"}, "%s, %n\r\n" + usage_text},
        {"list name past the longest path", {"-o", std::string(4096, 'n')}, usage_text},
    };
    for (const usage_case& c : cases) {
        run_result r = run_tool(dir, c.args);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST")) << c.what;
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
        {"no/such/dir/DEPS.LST", "No such file or directory"},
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

TEST_F(run_test, list_file_matched_by_the_search_is_not_read_back)
{
    put("A.C", "#include \"a.h\"\n");
    put("DEPS.C", "#include \"old.h\"\n");
    run_result r = run_tool(dir, {"-o", "DEPS.C"});
    std::string console = "*.CPP\r\n*.C\r\n";
    std::string listed;
    for (const std::string& c : ordered({"A.C", "DEPS.C"})) {
        std::string line = c == "A.C" ? "A.OBJ:\ta.h \r\n" : "DEPS.OBJ:\t\r\n";
        console += line;
        listed += line + "\r\n";
    }
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(list("DEPS.C"), listed);
    EXPECT_EQ(r.status, 0);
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

TEST_F(run_test, lower_case_names_keep_their_case)
{
    put("main.cpp", "#include \"X.H\"\n");
    run_result r = run_tool(dir, {});
    std::string entry = plat_names_ignore_case ? "main.OBJ:\tx.h \r\n" : "main.OBJ:\tX.H \r\n";
    EXPECT_EQ(r.out, "*.CPP\r\n" + entry + "*.C\r\n");
    EXPECT_EQ(list(), entry + "\r\n");
}

TEST(example, bundled_example_gives_its_list)
{
    std::string dir = make_temp_dir();
    for (const char* name : {"main.cpp", "util.c", "util.h", "config.h"})
        write_file(dir + "/" + name, read_file(std::string(HDRSCAN_EXAMPLES) + "/" + name));
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out,
        "*.CPP\r\nmain.OBJ:\tconfig.h util.h \r\n"
        "*.C\r\nutil.OBJ:\tutil.h \r\n");
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"),
        "main.OBJ:\tconfig.h util.h \r\n\r\n"
        "util.OBJ:\tutil.h \r\n\r\n");
    EXPECT_EQ(r.status, 0);
    remove_tree(dir);
}

}  // namespace
