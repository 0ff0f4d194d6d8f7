#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scan/scan.h"

std::string make_temp_dir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hdrscan-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return std::string(buf.data());
}

void remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : directory_order(path))
            remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void write_file(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0) << path << ": " << strerror(errno);
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string read_file(const std::string& path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

bool path_exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> directory_order(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

run_result run_tool(
    const std::string& dir, const std::vector<std::string>& args, stdout_to out, bool as_nobody)
{
    run_result result;
    std::string capture_dir = make_temp_dir();
    std::string out_path = capture_dir + "/out";
    std::string err_path = capture_dir + "/err";
    // User 65534 may not reach the build tree, so it runs a copy of the
    // binary from a folder that everyone can enter.
    std::string binary = HDRSCAN_BINARY;
    if (as_nobody) {
        chmod(capture_dir.c_str(), 0755);
        binary = capture_dir + "/hdrscan";
        write_file(binary, read_file(HDRSCAN_BINARY));
        chmod(binary.c_str(), 0755);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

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
        } else {
            const char* target = out == stdout_to::dev_full ? "/dev/full" : out_path.c_str();
            int out_fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out_fd, 1);
            close(out_fd);
        }
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        close(in_fd);
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    remove_tree(capture_dir);
    return result;
}

std::vector<std::string> production_pieces(
    const std::string& bytes, size_t chunk, bool holding, const char* word, size_t size)
{
    std::vector<std::string> pieces;
    // A memory file gives the reader a real descriptor without touching disk.
    int fd = memfd_create("hdrscan-piece", 0);
    EXPECT_GE(fd, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    static text_stream stream;
    text_adopt_read(&stream, fd);
    stream.chunk = chunk;
    std::vector<char> piece(size + 1, 'x');
    for (;;) {
        size_t n = holding ? text_read_piece_holding(&stream, piece.data(), size, word)
                           : text_read_piece(&stream, piece.data(), size);
        if (n == 0)
            break;
        EXPECT_EQ(piece[n], 0) << "piece not zero-terminated";
        pieces.emplace_back(piece.data(), n);
    }
    EXPECT_EQ(stream.error, 0);
    text_close(&stream);
    return pieces;
}

scan_capture capture_scan(const std::string& path)
{
    scan_capture capture;
    std::string dir = make_temp_dir();
    std::string console_path = dir + "/console";
    std::string list_path = dir + "/list";
    std::string err_path = dir + "/err";
    // Standard error is pointed at a file for the call, so messages can be
    // compared too.
    int saved_err = dup(2);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err_fd, 2);
    close(err_fd);
    text_open_write(&console_stream, console_path.c_str());
    static text_stream list_file;
    text_open_write(&list_file, list_path.c_str());
    capture.result = scan_source(path.c_str(), &list_file);
    text_close(&list_file);
    text_close(&console_stream);
    dup2(saved_err, 2);
    close(saved_err);
    capture.console = read_file(console_path);
    capture.list = read_file(list_path);
    capture.err = read_file(err_path);
    remove_tree(dir);
    return capture;
}
