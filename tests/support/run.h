// Running the real binary, as a user would, in a folder of the test's.
// One file per system (run_posix.cpp, run_win32.cpp) starts the process;
// the build picks it.
#ifndef HDRSCAN_TESTS_RUN_H
#define HDRSCAN_TESTS_RUN_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// How the tool's standard output is set up for a run: a file of its own
// (run_result.out), the file standard error goes to (so run_result.err
// shows the two in the order they were written), /dev/null, /dev/full, a
// closed descriptor, a pipe nobody reads, or a terminal (a pseudo-terminal
// in raw mode, whose bytes run_result.out holds).
enum class stdout_to { file, stderr_file, dev_null, dev_full, closed, broken_pipe, terminal };

// The bounds every run is held to unless it asks for others, so that a
// broken build that writes or loops without end fails its test rather than
// filling the disk or holding up the suite. The build sets both
// (tests/CMakeLists.txt), for the scripts' runs too.
const uint64_t default_file_size_limit = HDRSCAN_RUN_FILE_LIMIT;
const unsigned default_time_limit = HDRSCAN_RUN_TIME_LIMIT;

// How a run is set up, beyond its directory and arguments. Only the
// defaults, stdout_to::file and program exist on every system.
struct run_options {
    stdout_to out = stdout_to::file;
    // A run started as root drops to user 65534 first, so that permission
    // bits apply. That user must be able to enter the run's directory: one
    // that make_shared_temp_dir made (files.h).
    bool as_nobody = false;
    // A limit in bytes on the size of any file the run writes. On POSIX
    // systems it is RLIMIT_FSIZE, with SIGXFSZ ignored, so a write past it
    // fails with EFBIG; on Windows, which has no such limit, the runner
    // looks at the sizes while the run lasts and ends the run once a file
    // it writes (its standard streams or one in its directory) is larger.
    // A stream, or a file in its directory that the run made or changed,
    // that reaches it fails the test.
    uint64_t file_size_limit = default_file_size_limit;
    // Standard error closed, as "hdrscan 2>&-" leaves it (run_result.err
    // is then empty).
    bool stderr_closed = false;
    // Seconds the run may take before it is killed and the test fails.
    unsigned time_limit = default_time_limit;
    // On Windows, a console's handle that both output streams go to in
    // place of files, as from a prompt (run_result.out and .err are then
    // empty); 0 for files.
    intptr_t console = 0;
    // The program to start in place of the tool (empty: the tool), so the
    // runner's own bounds can be shown on a stand-in that misbehaves.
    std::string program = {};
    // On POSIX systems, the most descriptors the run may hold open
    // (RLIMIT_NOFILE, lowered to it; never raised), as "ulimit -n" gives
    // it: a descriptor lost for each source then fails the run in a big
    // directory. 0 leaves the limit as the test program has it.
    unsigned open_files_limit = 0;
};

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output (empty unless captured)
    std::string err;  // standard error
};

// Runs the real binary in dir with args (argument 0 is added) and waits.
run_result run_tool(
    const std::string& dir, const std::vector<std::string>& args, const run_options& how = {});

// For the runners of each system (run_bounds.cpp): the size of each file
// directly in dir, by name, taken before a run.
std::map<std::string, uint64_t> file_sizes(const std::string& dir);

// For the runners: fails the calling test for each file that reached limit
// bytes in the run: a captured stream in streams (its name for the message,
// then its path), or a file in dir that is new since before or changed in
// size. A run that wrote so much has run away, whatever it printed.
void report_files_at_limit(const std::vector<std::pair<std::string, std::string>>& streams,
    const std::string& dir, const std::map<std::string, uint64_t>& before, uint64_t limit);

#endif
