// Files in memory for the fuzz targets: the source, the console and the
// list of each input, named by /proc/self/fd paths that the production
// code opens like any other file. Linux only, as libFuzzer runs here.
#ifndef HDRSCAN_FUZZ_MEMORY_FILES_H
#define HDRSCAN_FUZZ_MEMORY_FILES_H

#include <string>

// A new file in memory, named name for the kernel; aborts when none can be
// made. Returns its descriptor.
int memory_file(const char* name);

// The path that opens the file of descriptor fd.
std::string fd_path(int fd);

// Makes the file of fd hold bytes and nothing else; aborts on failure.
void put(int fd, const std::string& bytes);

// The whole of what the file of fd holds.
std::string take(int fd);

// Aborts, saying what, unless ok: libFuzzer then keeps the input.
void expect(bool ok, const char* what);

#endif
