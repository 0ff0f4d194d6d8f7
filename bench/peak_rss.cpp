// Runs a command and prints the peak resident memory of the child in KiB.
// Linux carries a process's peak across exec, so the launcher itself must be
// tiny: it is linked statically and forks with vfork, so the child starts
// from the launcher's small address space. The second figure printed is the
// launcher's own peak as the kernel counts it (which includes whatever
// started the launcher).
//
// The child runs without address randomisation. The kernel maps file pages
// in aligned 64 KiB windows around each fault, so where the C library
// happens to land moves the peak by up to about 200 KiB from run to run;
// with one fixed layout the figure shows what the program itself uses.
#include <stdio.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: peak_rss COMMAND [ARG...]\n");
        return 2;
    }
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    pid_t pid = vfork();
    if (pid == 0) {
        personality(ADDR_NO_RANDOMIZE);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage child;
    if (wait4(pid, &status, 0, &child) < 0)
        return 2;
    printf("%ld %ld\n", child.ru_maxrss, self.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
