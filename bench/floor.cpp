// The floor for hdrscan's job: list the current directory once, read every
// *.CPP and *.C file in it with large reads, doing nothing with the bytes,
// and write as many bytes as hdrscan's list holds (the argument) to
// standard output and to a list file of its own, FLOOR.LST, emptied at
// open as hdrscan empties its list. Anything hdrscan costs beyond this is
// its own.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static char buffer[1 << 20];

static int is_source(const char* name)
{
    const char* dot = strrchr(name, '.');
    return name[0] != '.' && dot && (strcasecmp(dot, ".cpp") == 0 || strcasecmp(dot, ".c") == 0);
}

// Writes count bytes from buffer to fd, a buffer at a time.
static int put(int fd, unsigned long long count)
{
    while (count > 0) {
        size_t n = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
        ssize_t put = write(fd, buffer, n);
        if (put <= 0)
            return 1;
        count -= static_cast<unsigned long long>(put);
    }
    return 0;
}

int main(int argc, char** argv)
{
    unsigned long long list_bytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 0;
    int list = open("FLOOR.LST", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    DIR* dir = opendir(".");
    if (list < 0 || !dir)
        return 1;
    unsigned long long total = 0;
    while (struct dirent* e = readdir(dir)) {
        if (!is_source(e->d_name))
            continue;
        int fd = open(e->d_name, O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            total += static_cast<unsigned long long>(n);
        close(fd);
    }
    closedir(dir);
    memset(buffer, 'x', sizeof buffer);
    int failed = put(1, list_bytes) | put(list, list_bytes) | close(list);
    // The total keeps the reads from being optimised away.
    return failed || total == 1 ? 2 : 0;
}
