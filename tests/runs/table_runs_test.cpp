// End to end on every system: the real binary in a fresh directory, one
// table of cases (e2e_cases.h), console and list file compared byte for byte.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "e2e_cases.h"
#include "files.h"
#include "harness.h"
#include "platform/platform.h"
#include "run.h"

namespace {

TEST(e2e, table_of_runs)
{
    for (const e2e_case& c : e2e_cases(plat_names_ignore_case)) {
        SCOPED_TRACE(c.what);
        std::string dir = make_temp_dir();
        put_files(dir, c.put);
        run_result r = run_tool(dir, c.args);
        EXPECT_EQ(r.err, expected_err(c));
        // A refused command line is a usage error.
        EXPECT_EQ(r.status, c.usage.empty() ? 0 : 2);
        if (!c.usage.empty()) {
            EXPECT_EQ(r.out, c.usage);
            EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
        } else {
            std::string console;
            std::string list;
            expected_output(c, directory_order(dir), &console, &list);
            EXPECT_EQ(r.out, console);
            EXPECT_EQ(read_file(dir + "/" + c.list_name), list);
            if (c.list_name != "DEPENDS.LST") {
                EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
            }
        }
        remove_tree(dir);
    }
}

TEST(e2e, usage_text_names_this_version)
{
    // The banner starts with the build's version, the second line is the
    // usage line users know.
    std::string text = console_usage();
    EXPECT_EQ(text.rfind("HDRSCAN v" HDRSCAN_VERSION ", ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find('\n') + 1), "  usage:  HDRSCAN [-o depfile]\r\n");
}

// Messages end as this system's lines do: CR LF on Windows and DOS, as the
// entries do there, LF on POSIX systems.
TEST(e2e, list_file_in_a_folder_that_does_not_exist)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "no/such/dir/DEPS.LST"});
#if defined(_WIN32)
    int missing = ERROR_PATH_NOT_FOUND;
#else
    int missing = ENOENT;
#endif
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hdrscan: no/such/dir/DEPS.LST: " + harness_error_text(missing) + plat_message_end);
    EXPECT_EQ(r.status, 1);
    remove_tree(dir);
}

}  // namespace
