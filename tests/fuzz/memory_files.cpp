// Files in memory for the fuzz targets: a source, a console and a list
// that need no disk, rewritten for every input.
#include "memory_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

int memory_file(const char* name)
{
    int fd = memfd_create(name, 0);
    if (fd < 0) {
        perror("memfd_create");
        abort();
    }
    return fd;
}

std::string fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void put(int fd, const std::string& bytes)
{
    // Without the truncation a shorter input would keep the old tail: "xy" put over "abcdef" would
    // read back as "xycdef".
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        abort();
}

std::string take(int fd)
{
    std::string out;
    char buf[65536];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

void expect(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "mismatch: %s\n", what);
        abort();
    }
}
