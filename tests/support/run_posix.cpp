// Runs the real binary on POSIX systems: fork and exec, with the standard
// streams, the user, the file size limit and the time bound each run asks
// for.
#include "run.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "files.h"

namespace {

// The words of HDRSCAN_RUN_UNDER, a command that every run is started under
// (the tool's path and arguments follow it), such as
// "/usr/bin/qemu-x86_64 -cpu Nehalem": so one build's end-to-end tests can
// run the tool on an emulated processor of another kind. Empty when unset.
std::vector<std::string> run_under_words()
{
    std::vector<std::string> words;
    const char* text = getenv("HDRSCAN_RUN_UNDER");
    std::string word;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word.push_back(*p);
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Waits for pid for at most seconds; once they have passed it is killed,
// which no program can catch or put off. SIGCHLD must be blocked since
// before the fork, so that its arrival is waited for without a race.
// Returns the wait status; *killed tells whether the bound ended the run.
int wait_bounded(pid_t pid, unsigned seconds, bool* killed)
{
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline = now;
    deadline.tv_sec += seconds;
    int wstatus = 0;
    *killed = false;
    for (;;) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            return wstatus;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left_ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left_ns <= 0)
            break;
        // Another child's SIGCHLD, or none within the wait, only means
        // another look.
        timespec left = {
            static_cast<time_t>(left_ns / 1000000000LL), static_cast<long>(left_ns % 1000000000LL)};
        sigtimedwait(&child, nullptr, &left);
    }
    kill(pid, SIGKILL);
    *killed = true;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) { }
    return wstatus;
}

}  // namespace

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
    EXPECT_EQ(how.console, 0) << "there is no console handle to hand over here";
    const stdout_to out = how.out;
    const bool as_nobody = how.as_nobody;
    run_result result;
    // User 65534 may reach neither the build tree nor the temporary
    // folder (a private TMPDIR), so it runs a copy of the binary from a
    // folder that every user can enter.
    std::string capture_dir = as_nobody ? make_shared_temp_dir() : make_temp_dir();
    std::string out_path = capture_dir + "/out";
    std::string err_path = capture_dir + "/err";
    std::string program = how.program.empty() ? tool_path() : how.program;
    std::string binary = program;
    if (as_nobody) {
        binary = capture_dir + "/hdrscan";
        write_file(binary, read_file(program));
        chmod(binary.c_str(), 0755);
    }
    std::vector<std::string> under = run_under_words();
    std::vector<char*> argv;
    for (std::string& word : under)
        argv.push_back(&word[0]);
#if defined(HDRSCAN_EMULATOR)
    // A cross build's binary runs as its tests do, under the emulator.
    static const char* const emulator[] = {HDRSCAN_EMULATOR};
    for (const char* word : emulator)
        argv.push_back(const_cast<char*>(word));
#endif
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A terminal's far end is opened before the run, so that what the run
    // writes to it waits there until it is read.
    int terminal = -1;
    if (out == stdout_to::terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(terminal, 0);
        EXPECT_EQ(grantpt(terminal), 0);
        EXPECT_EQ(unlockpt(terminal), 0);
    }

    std::map<std::string, uint64_t> before = file_sizes(dir);
    sigset_t child;
    sigset_t old_mask;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &old_mask);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err_fd, 2);
        close(err_fd);
        if (out == stdout_to::closed) {
            close(1);
        } else if (out == stdout_to::broken_pipe) {
            // A pipe whose reader is gone, as after "hdrscan | head -c1".
            int fds[2];
            if (pipe(fds) != 0)
                _exit(124);
            close(fds[0]);
            dup2(fds[1], 1);
            close(fds[1]);
        } else if (out == stdout_to::stderr_file) {
            dup2(2, 1);
        } else if (out == stdout_to::terminal) {
            // Raw, so the terminal passes the bytes on as the run wrote them.
            int near = open(ptsname(terminal), O_RDWR | O_NOCTTY);
            termios mode;
            if (near < 0 || tcgetattr(near, &mode) != 0)
                _exit(122);
            cfmakeraw(&mode);
            tcsetattr(near, TCSANOW, &mode);
            dup2(near, 1);
            close(near);
            close(terminal);
        } else {
            const char* target = out == stdout_to::dev_full ? "/dev/full"
                : out == stdout_to::dev_null                ? "/dev/null"
                                                            : out_path.c_str();
            int out_fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out_fd, 1);
            close(out_fd);
        }
        // Ignored signals stay ignored across exec.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {static_cast<rlim_t>(how.file_size_limit), static_cast<rlim_t>(how.file_size_limit)};
        if (limit.rlim_cur != how.file_size_limit || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(123);
        if (how.open_files_limit) {
            const rlim_t most = how.open_files_limit;
            rlimit files;
            if (getrlimit(RLIMIT_NOFILE, &files) != 0)
                _exit(121);
            files.rlim_cur = files.rlim_cur < most ? files.rlim_cur : most;
            files.rlim_max = files.rlim_max < most ? files.rlim_max : most;
            if (setrlimit(RLIMIT_NOFILE, &files) != 0)
                _exit(121);
        }
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        close(in_fd);
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
#if defined(__linux__)
        // Should the test program end first (ctest's own bound, a Ctrl-C),
        // the run ends with it rather than spinning on unseen; the run stays
        // in the test's process group for the same reason. Set after the
        // change of user, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(122);
#endif
        if (how.stderr_closed)
            close(2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    bool killed = false;
    int wstatus = 0;
    if (pid > 0) {
        wstatus = wait_bounded(pid, how.time_limit, &killed);
    } else {
        ADD_FAILURE() << "fork failed";
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    if (killed)
        ADD_FAILURE() << "the run took more than " << how.time_limit << " s and was killed";
    report_files_at_limit(
        {{"standard output", out_path}, {"standard error", err_path}}, dir, before, how.file_size_limit);
    result.out = read_file(out_path);
    if (terminal >= 0) {
        // The run is over and its bytes wait in the terminal; none are
        // left to wait for.
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(terminal, buf, sizeof buf)) > 0;)
            result.out.append(buf, static_cast<size_t>(n));
        close(terminal);
    }
    result.err = read_file(err_path);
    remove_tree(capture_dir);
    return result;
}
