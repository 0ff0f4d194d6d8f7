/*
 * Support code for the tests: it makes and clears temporary directories, reads and writes whole
 * files, runs the built tool with its output captured, and drives the reader and the scanner
 * in-process. Names pass through a conversion to the system's path form, so callers use the same
 * strings on either platform. The capturing helpers follow one order: make a directory, let the
 * output go to files in it, close or wait for the producer, read the files back, remove the
 * directory. Failures are reported through the test framework, mostly without stopping the caller.
 */
#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scan/scan.h"
#include "text/text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The tests speak UTF-8 names, as the tool does; Windows paths are wide.
fs::path native(const std::string& path)
{
#if defined(_WIN32)
    return fs::u8path(path);
#else
    return fs::path(path);
#endif
}

std::string from_native(const fs::path& path)
{
#if defined(_WIN32)
    return path.u8string();
#else
    return path.string();
#endif
}

FILE* open_file(const std::string& path, const char* mode)
{
#if defined(_WIN32)
    // Each mode character is widened on its own, which suits plain ASCII modes such as "rb".
    std::wstring wide_mode(mode, mode + strlen(mode));
    return _wfopen(native(path).c_str(), wide_mode.c_str());
#else
    return fopen(path.c_str(), mode);
#endif
}

// A path the Windows binaries can use for one CMake gave as a Linux path:
// wine shows the host's root as drive Z.
std::string system_path(const std::string& path)
{
#if defined(_WIN32)
    // "/src/tool" becomes "Z:\src\tool"; a path that doesn't begin with a slash is returned
    // unchanged.
    if (!path.empty() && path[0] == '/') {
        std::string out = "Z:" + path;
        for (char& c : out) {
            if (c == '/')
                c = '\\';
        }
        return out;
    }
#endif
    return path;
}

}  // namespace

// The process id keeps concurrent test programs apart and the counter separates calls within one.
// The caller has to remove the directory.
std::string make_temp_dir()
{
    static unsigned counter = 0;
#if defined(_WIN32)
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    for (;;) {
        fs::path p = base / ("hdrscan-test-" + std::to_string(pid) + "-" + std::to_string(++counter));
        // When the directory already exists, this returns false with no error set, so the loop
        // goes on to the next number. Only a real error ends the loop without a directory.
        if (fs::create_directory(p, ec))
            return from_native(p);
        if (ec) {
            ADD_FAILURE() << "cannot make a directory under " << from_native(base) << ": " << ec.message();
            return from_native(p);
        }
    }
}

void remove_tree(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(native(path), ec);
}

void make_dir(const std::string& path)
{
    std::error_code ec;
    // A directory that already exists also fails here, since nothing was created. The assertion
    // leaves only this function; the caller carries on.
    ASSERT_TRUE(fs::create_directory(native(path), ec)) << path << ": " << ec.message();
}

void write_file(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps line endings as given, so the file holds exactly these bytes on Windows
    // too.
    FILE* f = open_file(path, "wb");
    ASSERT_TRUE(f) << path << ": " << strerror(errno);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    ASSERT_EQ(fclose(f), 0) << path;
}

std::string read_file(const std::string& path)
{
    std::string out;
    FILE* f = open_file(path, "rb");
    // A file that can't be opened reads as empty. run_tool relies on this when standard output
    // went elsewhere and no "out" file was made.
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

bool path_exists(const std::string& path)
{
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symlink counts as existing.
    return fs::exists(fs::symlink_status(native(path), ec));
}

std::vector<std::string> directory_order(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Names are left unsorted, because callers compare against the system's own order. An error
    // ends the walk and the names gathered so far are returned.
    for (fs::directory_iterator it(native(dir), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(from_native(it->path().filename()));
    return names;
}

std::string current_dir()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    EXPECT_FALSE(ec) << ec.message();
    return from_native(p);
}

// The working directory belongs to the whole process, so later relative paths in any helper
// resolve against it until it is changed back.
void change_dir(const std::string& path)
{
    std::error_code ec;
    fs::current_path(native(path), ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

std::string examples_dir()
{
    return system_path(HDRSCAN_EXAMPLES);
}

std::string tool_path()
{
    return system_path(HDRSCAN_BINARY);
}

#if defined(_WIN32)

namespace {

std::wstring wide(const std::string& text)
{
    return native(text).wstring();
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special to the parser only in front of a quote. There each is doubled
        // and one more escapes the quote: one backslash and a quote come out as three backslashes
        // and a quote. Elsewhere the run is copied as it is.
        if (c == L'"')
            out.append(2 * slashes + 1, L'\\');
        else
            out.append(slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled to keep it from being read as
    // an escaped one.
    out.append(2 * slashes, L'\\');
    out.push_back(L'"');
    return out;
}

HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable; without it the child could not use the handle as a
    // standard stream.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
    EXPECT_EQ(how.out, stdout_to::file) << "only a file can take standard output here";
    EXPECT_FALSE(how.as_nobody) << "there is no user 65534 here";
    EXPECT_EQ(how.file_size_limit, 0u) << "there is no file size limit here";
    run_result result;
    std::string capture_dir = make_temp_dir();
    std::string out_path = capture_dir + "\\out";
    std::string err_path = capture_dir + "\\err";
    std::wstring command = quoted(wide(tool_path()));
    for (const std::string& a : args)
        command += L" " + quoted(wide(a));
    HANDLE out_h = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err_h = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in_h = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_h;
    si.hStdOutput = out_h;
    si.hStdError = err_h;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets a mutable, zero-terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    if (CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, wide(dir).c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    }
    // Closed before the directory is removed: the handles don't share delete access, so an open
    // one would keep its file from being deleted.
    CloseHandle(out_h);
    CloseHandle(err_h);
    CloseHandle(in_h);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    remove_tree(capture_dir);
    return result;
}

#else

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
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
    // These pointers borrow from binary and args, which both outlive the exec. The null entry ends
    // the list for execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Standard error is set up first, because the stderr_file case below duplicates it onto
        // standard output.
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
        } else {
            const char* target = out == stdout_to::dev_full ? "/dev/full"
                : out == stdout_to::dev_null ? "/dev/null"
                                             : out_path.c_str();
            int out_fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out_fd, 1);
            close(out_fd);
        }
        // With the signal ignored, a write past the limit fails with an error the tool can see,
        // instead of killing it. The limit covers captured standard error as well.
        if (how.file_size_limit) {
            // Ignored signals stay ignored across exec.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {how.file_size_limit, how.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(123);
        }
        int in_fd = open("/dev/null", O_RDONLY);
        dup2(in_fd, 0);
        // If standard output was closed above, the open may have been given descriptor 1; closing
        // it here leaves standard output closed again.
        close(in_fd);
        // The group goes first, since a process that has given up root may no longer change it.
        // The capture files are already open by now. When not started as root, the tool runs as
        // the current user.
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        // Reached only after the chdir, so a relative binary path would be looked up from dir.
        // Setup failures leave by _exit with 123 to 127, which skips the exit handlers inherited
        // from the test program and shows up in result.status.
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

#endif

namespace {

std::string piece_dir;

}  // namespace

std::vector<std::string> production_pieces(const std::string& bytes, size_t chunk, bool holding, size_t size)
{
    // The same bytes come in for many read sizes in a row; they are written
    // to the file once.
    static std::string written;
    // Needed because written starts out empty: without the flag, empty input on the first call
    // would look already written and no file would exist.
    static bool have_file = false;
    if (piece_dir.empty()) {
        piece_dir = make_temp_dir();
        // Registered once, when the directory is made, so it lasts across calls until the program
        // exits.
        atexit([] { remove_tree(piece_dir); });
    }
    std::string path = piece_dir + "/pieces";
    if (!have_file || written != bytes) {
        write_file(path, bytes);
        written = bytes;
        have_file = true;
    }
    std::vector<std::string> pieces;
    static text_reader reader;
    EXPECT_EQ(text_open_read(&reader, path.c_str()), text_opened) << path;
    reader.chunk = chunk;
    // Filled with 'x' so that a missing terminator shows; a zeroed buffer would hide it. The slack
    // leaves room past the size given to the reader.
    std::vector<char> buffer(size + text_read_slack, 'x');
    for (;;) {
        if (holding) {
            // The holding reader gives a piece without its LF, and says
            // whether there was one.
            text_piece piece;
            if (!text_read_include_piece(&reader, buffer.data(), size, &piece))
                break;
            pieces.emplace_back(piece.bytes, piece.length);
            // Putting the LF back makes the two modes comparable: "ab" with ends_line set is
            // stored as "ab\n".
            if (piece.ends_line)
                pieces.back() += '\n';
            continue;
        }
        size_t n = text_read_piece(&reader, buffer.data(), size);
        if (n == 0)
            break;
        EXPECT_EQ(buffer[n], 0) << "piece not zero-terminated";
        pieces.emplace_back(buffer.data(), n);
    }
    EXPECT_EQ(reader.error, 0);
    text_close_reader(&reader);
    return pieces;
}

scan_capture capture_scan(const std::string& path)
{
    scan_capture capture;
    std::string dir = make_temp_dir();
    std::string console_path = dir + "/console";
    std::string list_path = dir + "/list";
    static text_writer console;
    static text_writer list_file;
    EXPECT_EQ(text_create(&console, console_path.c_str()), 1);
    EXPECT_EQ(text_create(&list_file, list_path.c_str()), 1);
    capture.result = scan_source(path.c_str(), &console, &list_file);
    // Both writers are closed before their files are read back. They are static, so calls must not
    // overlap.
    text_close_writer(&list_file);
    text_close_writer(&console);
    capture.console = read_file(console_path);
    capture.list = read_file(list_path);
    remove_tree(dir);
    return capture;
}

std::string error_text(int error)
{
    char scratch[256];
    const char* text = plat_error_text(error, scratch, sizeof scratch);
    // The text may lie in scratch, so it is copied into the returned string before scratch goes
    // away. With no text, error 5 gives "error 5".
    return text ? text : "error " + std::to_string(error);
}
