// Helpers shared by the tests: temporary directories, files, running the
// real binary, and the production reader and scanner run in-process.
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

// Makes the directory path; fails the calling test when it cannot.
void make_dir(const std::string& path);

// Writes bytes to path, replacing the file.
void write_file(const std::string& path, const std::string& bytes);

// Returns the bytes of the file at path; empty when it cannot be read.
std::string read_file(const std::string& path);

// Tells whether path exists (without following a final link).
bool path_exists(const std::string& path);

// Names in dir (UTF-8) in the order the system lists them.
std::vector<std::string> directory_order(const std::string& dir);

// The current directory, and a change of it; fails the test when it cannot.
std::string current_dir();
void change_dir(const std::string& path);

// How the tool's standard output is set up for a run: a file of its own
// (run_result.out), the file standard error goes to (so run_result.err
// shows the two in the order they were written), /dev/null, /dev/full, a
// closed descriptor, or a pipe nobody reads.
enum class stdout_to { file, stderr_file, dev_null, dev_full, closed, broken_pipe };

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
};

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output (empty unless captured)
    std::string err;  // standard error
};

// Runs the real binary in dir with args (argument 0 is added) and waits.
run_result run_tool(
    const std::string& dir, const std::vector<std::string>& args, const run_options& how = {});

// The pieces that the production reader yields for bytes, read from a file
// in reads of chunk bytes into a buffer of size bytes; with holding, only
// the pieces holding the directive. A read error fails the calling test.
std::vector<std::string> production_pieces(
    const std::string& bytes, size_t chunk, bool holding, size_t size = 255);

// Console and list file bytes of scan_source run in-process on path,
// with its result (0 or an error code).
struct scan_capture {
    int result = -1;
    std::string console;
    std::string list;
};
scan_capture capture_scan(const std::string& path);

// The system's text for an error code, as the tool's messages give it.
std::string error_text(int error);

// The path of the examples folder and of the binary, in this system's form.
std::string examples_dir();
std::string tool_path();

#endif
