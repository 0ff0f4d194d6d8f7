// What the runs of the real binary on POSIX systems share: a folder of
// their own, its files, and the entries a run must leave in it.
#ifndef HDRSCAN_TESTS_POSIX_RUNS_H
#define HDRSCAN_TESTS_POSIX_RUNS_H

#include <string>

#include "e2e_cases.h"
#include "files.h"
#include "fixture.h"
#include "run.h"

class posix_run : public folder_test {
protected:
    void put(const std::string& name, const std::string& bytes) { write_file(at(name), bytes); }
    std::string list(const std::string& name = "DEPENDS.LST") { return read_file(at(name)); }

    // Holds the run's console and list file to the given entries (source
    // name, entry line), the CPP sources' first, each group in directory
    // order, as the end-to-end table's runs are held.
    void expect_entries(const run_result& r, const files& lines, const std::string& list_name = "DEPENDS.LST")
    {
        e2e_case c {};
        c.entries = lines;
        std::string console;
        std::string listed;
        expected_output(c, directory_order(dir), &console, &listed);
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(read_file(at(list_name)), listed);
    }
};

// Runs that take seconds: ctest labels every test of this fixture "long",
// so a quick round can leave them out with -LE long.
class long_run : public posix_run { };

// The time bound of long_run's runs, which read gigabytes or write them,
// on a 32-bit machine and under the sanitizers too.
const unsigned long_time_limit = 600;

#endif
