// The runner's own bounds, shown on a stand-in for a broken build of the
// tool (runaway.cpp): a run that writes without end is held to the file
// size limit and a run that never ends is killed after the time bound, and
// either is reported as a failure of the test that started it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "files.h"
#include "run.h"

namespace {

// Runs the stand-in in dir with args, catching the failures run_tool
// reports instead of failing this test; returns their messages, one a line.
std::string failures_of_run(const std::string& dir, const std::vector<std::string>& args, run_options how,
    run_result* result, double* seconds)
{
    how.program = system_path(HDRSCAN_RUNAWAY);
    ::testing::TestPartResultArray failures;
    auto start = std::chrono::steady_clock::now();
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        *result = run_tool(dir, args, how);
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string text;
    for (int i = 0; i < failures.size(); ++i)
        text += std::string(failures.GetTestPartResult(i).message()) + "\n";
    return text;
}

// How far past the limit a file may grow before the run is ended: nothing
// where the system holds the writes to it, and on Windows what a run
// writes between two looks at the sizes.
#if defined(_WIN32)
const uint64_t limit_slack = uint64_t {64} << 20;
#else
const uint64_t limit_slack = 0;
#endif

TEST(run_bounds, run_that_writes_without_end_is_held_to_the_limit_and_fails)
{
    const uint64_t small = uint64_t {1} << 20;
    struct write_case {
        const char* what;
        const char* target;  // "-" for standard output
        uint64_t limit;      // 0: the runner's default
    } cases[] = {
        {"a file in its folder, the default limit", "BIG.LST", 0},
        {"standard output, the default limit", "-", 0},
        {"a file in its folder, a limit of its own", "BIG.LST", small},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = make_temp_dir();
        run_options how;
        if (c.limit)
            how.file_size_limit = c.limit;
        run_result r;
        double seconds = 0;
        std::string failures = failures_of_run(dir, {"write", c.target}, how, &r, &seconds);
        EXPECT_NE(failures.find("file size limit of " + std::to_string(how.file_size_limit) + " bytes"),
            std::string::npos)
            << failures;
        EXPECT_NE(r.status, 0);
        EXPECT_LT(seconds, how.time_limit) << "ended by the time bound, not by the limit";
        uint64_t written = std::string(c.target) == "-" ? r.out.size() : read_file(dir + "/BIG.LST").size();
        EXPECT_GE(written, how.file_size_limit);
        EXPECT_LE(written, how.file_size_limit + limit_slack);
        remove_tree(dir);
    }
}

TEST(run_bounds, run_that_never_ends_is_killed_after_the_bound_and_fails)
{
    std::string dir = make_temp_dir();
    run_options how;
    how.time_limit = 2;
    run_result r;
    double seconds = 0;
    std::string failures = failures_of_run(dir, {"spin"}, how, &r, &seconds);
    EXPECT_NE(failures.find("the run took more than 2 s"), std::string::npos) << failures;
    EXPECT_NE(r.status, 0);
    EXPECT_GE(seconds, 2);
    // A kill that comes late, or never, shows here or holds up the suite
    // until ctest's own bound.
    EXPECT_LT(seconds, 12);
    remove_tree(dir);
}

}  // namespace
