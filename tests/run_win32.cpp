// Runs the real binary on Windows: CreateProcessW with a command line quoted
// the way the C runtime reads it back, standard streams to files.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

#include "files.h"

namespace {

// Starts the tool as a child process, waits for it to end and gathers its exit code and both
// output streams into a run_result. Paths and arguments are taken as UTF-8 and widened for the
// Win32 calls, and each argument is quoted before it joins the command line. The streams land in a
// fresh capture folder, read back after the child is done and the handles here are closed.
std::wstring wide(const std::string& text)
{
    return std::filesystem::u8path(text).wstring();
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument needs the quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one there becomes three, two for
        // itself and one for the quote.
        if (c == L'"')
            out.append(2 * slashes + 1, L'\\');
        else
            out.append(slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last would
    // escape it.
    out.append(2 * slashes, L'\\');
    out.push_back(L'"');
    return out;
}

HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
    EXPECT_EQ(how.out, stdout_to::file) << "only a file can take standard output here";
    EXPECT_FALSE(how.as_nobody) << "there is no user 65534 here";
    EXPECT_FALSE(how.stderr_closed) << "standard error is always a file here";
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
    // With a console given, both capture files stay empty, and so do result.out and result.err.
    si.hStdOutput = how.console ? reinterpret_cast<HANDLE>(how.console) : out_h;
    si.hStdError = how.console ? reinterpret_cast<HANDLE>(how.console) : err_h;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets a mutable, terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    if (CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, wide(dir).c_str(), &si, &pi)) {
        // Seconds to milliseconds, 10 giving 10000; zero waits without bound.
        DWORD bound = how.time_limit ? how.time_limit * 1000 : INFINITE;
        if (WaitForSingleObject(pi.hProcess, bound) == WAIT_TIMEOUT) {
            ADD_FAILURE() << "the run took more than " << how.time_limit << " s";
            TerminateProcess(pi.hProcess, 124);
            // TerminateProcess returns before the process is gone, so wait again before taking its
            // exit code.
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    }
    CloseHandle(out_h);
    CloseHandle(err_h);
    CloseHandle(in_h);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    remove_tree(capture_dir);
    return result;
}
