// File and folder helpers for the tests, in UTF-8 names on every system.
#ifndef HDRSCAN_TESTS_FILES_H
#define HDRSCAN_TESTS_FILES_H

#include <stdio.h>

#include <string>
#include <vector>

// Makes a fresh empty directory under the system's temporary folder and
// returns its path.
std::string make_temp_dir();

// Makes a fresh empty directory that every user can enter, on POSIX
// systems under /tmp with mode 0711, whatever TMPDIR says, and returns
// its path: for a run as another user, which a private temporary folder
// (mktemp -d makes one of mode 0700) would shut out. Fails the calling
// test when the path to it is shut to other users. Elsewhere the same as
// make_temp_dir.
std::string make_shared_temp_dir();

// Removes path and everything below it; missing paths are fine.
void remove_tree(const std::string& path);

// Makes the directory path; fails the calling test when it cannot.
void make_dir(const std::string& path);

// Writes bytes to path, replacing the file.
void write_file(const std::string& path, const std::string& bytes);

// Returns the bytes of the file at path; empty when it cannot be read.
std::string read_file(const std::string& path);

// Returns the bytes f gives up to its end (a file or a command's output).
std::string read_stream(FILE* f);

// Tells whether path exists (without following a final link).
bool path_exists(const std::string& path);

// Names in dir (UTF-8) in the order the system lists them.
std::vector<std::string> directory_order(const std::string& dir);

// The current directory, and a change of it; fails the test when it cannot.
std::string current_dir();
void change_dir(const std::string& path);

// The path of the examples folder and of the binary, in this system's form.
std::string examples_dir();
std::string tool_path();

// A path the system's own calls take for one the build gave (on Windows
// under wine, a host path becomes one on drive Z).
std::string system_path(const std::string& path);

#endif
