// The floor for hdrscan's job: list the current directory once and read
// every *.CPP and *.C file in it with large reads, doing nothing with the
// bytes. Anything hdrscan costs beyond this is its own.
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static char buffer[1 << 20];

static int is_source(const char* name)
{
    const char* dot = strrchr(name, '.');
    return name[0] != '.' && dot && (strcasecmp(dot, ".cpp") == 0 || strcasecmp(dot, ".c") == 0);
}

int main()
{
    DIR* dir = opendir(".");
    if (!dir)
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
    // The total keeps the reads from being optimised away.
    return total == 1 ? 2 : 0;
}
