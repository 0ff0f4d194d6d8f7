// Runs the real binary on Windows: CreateProcessW with a command line quoted
// the way the C runtime reads it back, standard streams to files, in a job
// that the runner ends at the time bound or once a file the run writes
// passes the file size limit.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

#include "files.h"

namespace {

std::wstring wide(const std::string& text)
{
    return std::filesystem::u8path(text).wstring();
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
        if (c == L'"')
            out.append(2 * slashes + 1, L'\\');
        else
            out.append(slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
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

// Tells whether a file the run writes has grown past limit: one of the
// captured streams, or a file in dir that is new since before or changed in
// size. Windows holds no file to a size, so the runner looks while the run
// lasts.
bool past_limit(HANDLE out_h, HANDLE err_h, const std::string& dir,
    const std::map<std::string, uint64_t>& before, uint64_t limit)
{
    for (HANDLE h : {out_h, err_h}) {
        LARGE_INTEGER size;
        if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) > limit)
            return true;
    }
    for (const auto& file : file_sizes(dir)) {
        auto old = before.find(file.first);
        if (file.second > limit && (old == before.end() || old->second != file.second))
            return true;
    }
    return false;
}

// Starts the command line suspended in the folder. wine under load now
// and then fails to start a process at all (ERROR_INTERNAL_ERROR, seen
// with some thirty test programs at once): the tool has not run then, so
// a few more tries tell nothing about it, and a failure that stays is
// still a failure. Returns what CreateProcessW last returned.
bool start_suspended(
    std::vector<wchar_t>& line, const std::wstring& folder, STARTUPINFOW& si, PROCESS_INFORMATION* pi)
{
    for (DWORD attempt = 1;; ++attempt) {
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                folder.c_str(), &si, pi))
            return true;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5)
            return false;
        Sleep(100 * attempt);
    }
}

}  // namespace

run_result run_tool(const std::string& dir, const std::vector<std::string>& args, const run_options& how)
{
    EXPECT_EQ(how.out, stdout_to::file) << "only a file can take standard output here";
    EXPECT_FALSE(how.as_nobody) << "there is no user 65534 here";
    EXPECT_FALSE(how.stderr_closed) << "standard error is always a file here";
    EXPECT_EQ(how.open_files_limit, 0u) << "there is no limit on open handles to set here";
    run_result result;
    std::map<std::string, uint64_t> before = file_sizes(dir);
    std::string capture_dir = make_temp_dir();
    std::string out_path = capture_dir + "\\out";
    std::string err_path = capture_dir + "\\err";
    std::wstring command = quoted(wide(how.program.empty() ? tool_path() : how.program));
    for (const std::string& a : args)
        command += L" " + quoted(wide(a));
    HANDLE out_h = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err_h = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in_h = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_h;
    si.hStdOutput = how.console ? reinterpret_cast<HANDLE>(how.console) : out_h;
    si.hStdError = how.console ? reinterpret_cast<HANDLE>(how.console) : err_h;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    // The job ends the run with all it may have started, and ends it too
    // should the test program itself end first.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        ADD_FAILURE() << "no job object: " << GetLastError();
    if (start_suspended(line, wide(dir), si, &pi)) {
        if (job && !AssignProcessToJobObject(job, pi.hProcess))
            ADD_FAILURE() << "the run is in no job: " << GetLastError();
        ResumeThread(pi.hThread);
        // A look every 5 ms: a run that writes without end passes the limit
        // by no more than it writes in that time, some megabytes.
        const ULONGLONG bound = ULONGLONG {how.time_limit} * 1000;
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            if (WaitForSingleObject(pi.hProcess, 5) != WAIT_TIMEOUT)
                break;
            if (GetTickCount64() - start > bound) {
                ADD_FAILURE() << "the run took more than " << how.time_limit << " s and was killed";
                TerminateJobObject(job, 124);
                TerminateProcess(pi.hProcess, 124);
                break;
            }
            if (past_limit(out_h, err_h, dir, before, how.file_size_limit)) {
                TerminateJobObject(job, 125);
                TerminateProcess(pi.hProcess, 125);
                break;
            }
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    }
    if (job)
        CloseHandle(job);
    CloseHandle(out_h);
    CloseHandle(err_h);
    CloseHandle(in_h);
    report_files_at_limit(
        {{"standard output", out_path}, {"standard error", err_path}}, dir, before, how.file_size_limit);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    remove_tree(capture_dir);
    return result;
}
