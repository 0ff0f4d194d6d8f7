// Runs the real binary on POSIX systems: fork and exec, with the standard
// streams, the user and the file size limit each run asks for.
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "files.h"

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
    EXPECT_EQ(how.console, 0) << "there is no console handle to hand over here";
    const stdout_to out = how.out;
    const bool as_nobody = how.as_nobody;
    run_result result;
    std::string capture_dir = make_temp_dir();
    std::string out_path = capture_dir + "/out";
    std::string err_path = capture_dir + "/err";
    // User 65534 may not reach the build tree, so it runs a copy of the
    // binary from a folder that everyone can enter.
    std::string binary = tool_path();
    if (as_nobody) {
        chmod(capture_dir.c_str(), 0755);
        binary = capture_dir + "/hdrscan";
        write_file(binary, read_file(tool_path()));
        chmod(binary.c_str(), 0755);
    }
    std::vector<char*> argv;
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

    pid_t pid = fork();
    if (pid == 0) {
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
        if (how.file_size_limit) {
            // Ignored signals stay ignored across exec.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {how.file_size_limit, how.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(123);
        }
        // A pending alarm stays across exec and ends a run that hangs.
        if (how.time_limit)
            alarm(how.time_limit);
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        close(in_fd);
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (how.stderr_closed)
            close(2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    if (how.time_limit && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM)
        ADD_FAILURE() << "the run took more than " << how.time_limit << " s";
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
