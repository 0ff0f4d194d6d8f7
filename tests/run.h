// Running the real binary, as a user would, in a folder of the test's.
// One file per system (run_posix.cpp, run_win32.cpp) starts the process;
// the build picks it.
#ifndef HDRSCAN_TESTS_RUN_H
#define HDRSCAN_TESTS_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

// How the tool's standard output is set up for a run: a file of its own
// (run_result.out), the file standard error goes to (so run_result.err
// shows the two in the order they were written), /dev/null, /dev/full, a
// closed descriptor, a pipe nobody reads, or a terminal (a pseudo-terminal
// in raw mode, whose bytes run_result.out holds).
enum class stdout_to { file, stderr_file, dev_null, dev_full, closed, broken_pipe, terminal };

// How a run is set up, beyond its directory and arguments. Only the
// defaults and stdout_to::file exist on every system.
struct run_options {
    stdout_to out = stdout_to::file;
    // A run started as root drops to user 65534 first, so that permission
    // bits apply.
    bool as_nobody = false;
    // A limit in bytes on the size of any file the run writes (0: none),
    // with SIGXFSZ ignored, so a write past it fails with EFBIG.
    unsigned long file_size_limit = 0;
    // Standard error closed, as "hdrscan 2>&-" leaves it (run_result.err
    // is then empty).
    bool stderr_closed = false;
    // Seconds the run may take before it is ended and the test fails (0:
    // no bound), so that a run that hangs fails rather than blocks.
    unsigned time_limit = 0;
    // On Windows, a console's handle that both output streams go to in
    // place of files, as from a prompt (run_result.out and .err are then
    // empty); 0 for files.
    intptr_t console = 0;
};

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output (empty unless captured)
    std::string err;  // standard error
};

// Runs the real binary in dir with args (argument 0 is added) and waits.
run_result run_tool(
    const std::string& dir, const std::vector<std::string>& args, const run_options& how = {});

#endif
