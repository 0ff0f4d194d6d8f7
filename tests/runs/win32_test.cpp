// End to end on Windows only: wide names and command lines, names that have
// no UTF-8 form, paths past the old 260-character limit, names that the
// old DOS rules take for devices, attributes of the list, and the console.
// The pseudo console's declarations come with Windows 10 1809; the test
// looks its functions up, and skips where they are missing.
#define NTDDI_VERSION 0x0A000006
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_cases.h"
#include "files.h"
#include "fixture.h"
#include "harness.h"
#include "platform/platform.h"
#include "run.h"

namespace {

std::wstring wide(const std::string& text)
{
    return std::filesystem::u8path(text).wstring();
}

// The path that names the file name in dir itself, whatever its name says
// by the old DOS rules (nul.c is the device NUL there, a dot at the end is
// dropped): the tests' own file helpers would reach the device.
std::wstring itself(const std::string& dir, const std::string& name)
{
    std::wstring full = std::filesystem::absolute(std::filesystem::u8path(dir)).wstring();
    for (wchar_t& c : full) {
        if (c == L'/')
            c = L'\\';
    }
    return L"\\\\?\\" + full + L"\\" + wide(name);
}

void write_itself(const std::string& dir, const std::string& name, const std::string& bytes)
{
    HANDLE h = CreateFileW(
        itself(dir, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name << ": " << GetLastError();
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    CloseHandle(h);
}

std::string read_itself(const std::string& dir, const std::string& name)
{
    std::string out;
    HANDLE h = CreateFileW(itself(dir, name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(h);
    return out;
}

// Removes what write_itself made, which remove_tree cannot reach.
void remove_itself(const std::string& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        DeleteFileW(itself(dir, name).c_str());
}

class win32_test : public folder_test { };

TEST_F(win32_test, wide_names_come_out_as_utf8)
{
    // "été.C" and a list name with letters outside any ANSI code page.
    const std::string source = "\xc3\xa9t\xc3\xa9.C";
    const std::string list_name = "\xce\xbb\xe2\x82\xac.LST";
    write_file(dir + "/" + source, "#include \"\xc3\xbc.h\"\n");
    run_result r = run_tool(dir, {"-o", list_name});
    const std::string entry = "\xc3\xa9t\xc3\xa9.OBJ:\t\xc3\xbc.h ";
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n" + entry + "\r\n");
    EXPECT_EQ(read_file(dir + "/" + list_name), entry + "\r\n\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(win32_test, a_name_without_utf8_form_is_passed_over_loudly)
{
    // A lone surrogate is a valid Windows name that UTF-8 cannot write.
    std::wstring wide_dir(dir.begin(), dir.end());
    std::wstring bad = wide_dir + L"\\BAD\xd800.C";
    HANDLE h =
        CreateFileW(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this file system takes no name with a lone surrogate";
    CloseHandle(h);
    write_file(dir + "/GOOD.C", "#include \"g.h\"\n");
    run_result r = run_tool(dir, {});
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"), "GOOD.OBJ:\tg.h \r\n\r\n");
    EXPECT_EQ(
        r.err, "hdrscan: BAD\xef\xbf\xbd.C: " + harness_error_text(ERROR_NO_UNICODE_TRANSLATION) + "\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(win32_test, list_path_past_260_characters)
{
    // A relative name of 351 characters, far past the old limit once the
    // folder is put in front of it.
    std::string sub = std::string(200, 'd');
    make_dir(dir + "/" + sub);
    std::string name = sub + "/" + std::string(150, 'l');
    write_file(dir + "/A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", name});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(directory_order(dir + "/" + sub), (std::vector<std::string> {std::string(150, 'l')}));
}

TEST_F(win32_test, names_of_devices_are_files)
{
    // Made on NTFS by a Linux tool, say; by their bare names Win32 opens the
    // devices, and AUX or COM1 would wait for ever; the runner's time bound
    // tells.
    const std::vector<std::string> sources = {"nul.c", "aux.c", "con.c", "com1.c", "prn.c", "lpt1.cpp"};
    e2e_case c = {};
    for (const std::string& name : sources) {
        std::string base = name.substr(0, name.find('.'));
        write_itself(dir, name, "#include \"" + base + ".h\"\r\n#include \"" + name + "\"\r\n");
        c.entries.push_back({name, base + ".OBJ:\t" + base + ".h " + name + " "});
    }
    std::string console;
    std::string list;
    expected_output(c, directory_order(dir), &console, &list);
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"), list);
    // A device the user names is the device: -o NUL sends the list nowhere.
    remove_tree(dir + "/DEPENDS.LST");
    r = run_tool(dir, {"-o", "NUL"});
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(directory_order(dir).size(), sources.size());
    remove_itself(dir, sources);
}

TEST_F(win32_test, list_names_the_file_itself)
{
    // A device name with an extension, and a dot or a blank at the end,
    // which the old rules would take for the device or drop.
    for (const std::string name : {"aux.lst", "nul.d", "DEPS.", "DEPS "}) {
        SCOPED_TRACE(name);
        write_file(dir + "/A.C", "#include \"a.h\"\n");
        run_result r = run_tool(dir, {"-o", name});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_itself(dir, name), "A.OBJ:\ta.h \r\n\r\n");
        EXPECT_EQ(directory_order(dir), (std::vector<std::string> {"A.C", name}));
        remove_itself(dir, {name});
    }
}

TEST_F(win32_test, sources_whose_full_path_passes_260_characters)
{
    // The folder itself stays below the old limit, which a current folder
    // cannot pass without the machine's long-path setting, while each
    // source's full path passes it: relative names would be refused there.
    std::string deep = dir + "/" + std::string(100, 'p');
    make_dir(deep);
    size_t room = 250 - wide(deep).size();
    ASSERT_LT(room, 250u);
    deep += "/" + std::string(room, 'q');
    make_dir(deep);
    const std::string a = std::string(40, 'a') + ".CPP";
    const std::string b = std::string(40, 'b') + ".C";
    write_file(deep + "/" + a, "#include \"a.h\"\n");
    write_file(deep + "/" + b, "#include \"b.h\"\n");
    ASSERT_GT(std::filesystem::absolute(wide(deep + "/" + b)).wstring().size(), 290u);
    run_result r = run_tool(deep, {});
    EXPECT_EQ(r.out,
        "*.CPP\r\n" + std::string(40, 'a') + ".OBJ:\ta.h \r\n*.C\r\n" + std::string(40, 'b') +
            ".OBJ:\tb.h \r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(win32_test, hidden_system_list_keeps_its_attributes)
{
    // Creating over a hidden or system file with plain attributes is
    // refused by Windows, so every run after the first would fail.
    std::string list = dir + "/DEPENDS.LST";
    write_file(list, "an older, longer list\r\n\r\n");
    const DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(wide(list).c_str(), marks));
    write_file(dir + "/A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(list), "A.OBJ:\ta.h \r\n\r\n");
    DWORD attributes = GetFileAttributesW(wide(list).c_str());
    EXPECT_EQ(attributes & marks, marks) << std::hex << attributes;
    SetFileAttributesW(wide(list).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(win32_program, version_resource)
{
    // What the program's properties show: the build's version, in numbers
    // and in words, and what it is.
    std::wstring program = wide(tool_path());
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource: " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers.rfind(HDRSCAN_VERSION ".", 0), 0u) << numbers;
    auto text = [&](const wchar_t* name) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT n = 0;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) || n == 0)
            return std::string();
        return std::filesystem::path(std::wstring(value)).u8string();
    };
    EXPECT_EQ(text(L"ProductName"), "hdrscan");
    EXPECT_EQ(text(L"ProductVersion"), HDRSCAN_VERSION);
    EXPECT_EQ(text(L"FileVersion"), HDRSCAN_VERSION);
    EXPECT_EQ(text(L"OriginalFilename"), "hdrscan.exe");
    EXPECT_NE(text(L"FileDescription").find("make dependencies"), std::string::npos);
    EXPECT_EQ(text(L"LegalCopyright").rfind("Copyright ", 0), 0u) << text(L"LegalCopyright");
}

// A console of the test's own, without a window: a pseudo console, which
// a helper program holds while this process attaches to it. The runs write
// to it as they would to a user's console, and its screen is read back. Its
// code page is 437, the one of many a console, in which UTF-8 written as
// bytes shows as other characters.
class console_test : public win32_test {
protected:
    void SetUp() override
    {
        win32_test::SetUp();
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        create = reinterpret_cast<decltype(&CreatePseudoConsole)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
        close = reinterpret_cast<decltype(&ClosePseudoConsole)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
        if (!create || !close)
            GTEST_SKIP() << "this system has no pseudo console";
        HANDLE in_read;
        HANDLE out_write;
        // The screen's updates go to the output pipe, which nobody reads:
        // it is big enough for them all.
        ASSERT_TRUE(CreatePipe(&in_read, &input, nullptr, 0));
        ASSERT_TRUE(CreatePipe(&output, &out_write, nullptr, 1 << 20));
        HRESULT made = create(COORD {120, 40}, in_read, out_write, 0, &console);
        CloseHandle(in_read);
        CloseHandle(out_write);
        ASSERT_EQ(made, S_OK);
        // The helper waits for a line that never comes.
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
        ASSERT_TRUE(UpdateProcThreadAttribute(
            list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console, nullptr, nullptr));
        STARTUPINFOEXW si = {};
        si.StartupInfo.cb = sizeof si;
        si.lpAttributeList = list;
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring helper = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c set /p x=";
        PROCESS_INFORMATION pi = {};
        BOOL started = CreateProcessW(nullptr, &helper[0], nullptr, nullptr, FALSE,
            EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, &pi);
        DeleteProcThreadAttributeList(list);
        ASSERT_TRUE(started) << GetLastError();
        for (DWORD s : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            saved.push_back(GetStdHandle(s));
        FreeConsole();
        for (int tries = 0; tries < 500 && !attached; ++tries) {
            attached = AttachConsole(pi.dwProcessId);
            if (!attached)
                Sleep(10);
        }
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        restore_std();
        ASSERT_TRUE(attached) << GetLastError();
        ASSERT_TRUE(SetConsoleOutputCP(437));
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            &sa, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);
        DWORD mode;
        ASSERT_TRUE(GetConsoleMode(screen, &mode));
    }

    void TearDown() override
    {
        if (screen != INVALID_HANDLE_VALUE)
            CloseHandle(screen);
        if (attached) {
            FreeConsole();
            restore_std();
        }
        if (console)
            close(console);
        for (HANDLE h : {input, output}) {
            if (h)
                CloseHandle(h);
        }
        win32_test::TearDown();
    }

    void restore_std()
    {
        if (saved.size() == 3) {
            SetStdHandle(STD_INPUT_HANDLE, saved[0]);
            SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
            SetStdHandle(STD_ERROR_HANDLE, saved[2]);
        }
    }

    // Runs the tool in dir with both its output streams on the console, as
    // from a prompt, and waits for it. Returns the exit status.
    int run_on_console(const std::vector<std::string>& args)
    {
        run_options how;
        how.console = reinterpret_cast<intptr_t>(screen);
        return run_tool(dir, args, how).status;
    }

    // The screen's rows as UTF-8, each without the blanks that fill it out,
    // up to the last that holds anything.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(screen, &info)) {
            ADD_FAILURE() << "GetConsoleScreenBufferInfo failed: " << GetLastError();
            return out;
        }
        std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD {0, y}, &got);
            std::wstring text(row.data(), got);
            text.erase(text.find_last_not_of(L' ') + 1);
            out.push_back(std::filesystem::path(text).u8string());
        }
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }

    decltype(&CreatePseudoConsole) create = nullptr;
    decltype(&ClosePseudoConsole) close = nullptr;
    HPCON console = nullptr;
    HANDLE input = nullptr;   // the console's keyboard, never written
    HANDLE output = nullptr;  // the console's updates, never read
    HANDLE screen = INVALID_HANDLE_VALUE;
    std::vector<HANDLE> saved;
    bool attached = false;
};

// The rows that text (UTF-8, CR LF line ends) leaves on a console: tabs
// taken to the next column of eight, the blanks at the ends of rows dropped.
std::vector<std::string> screen_of(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        std::wstring line = wide(text.substr(at, end - at));
        std::wstring row;
        for (wchar_t c : line) {
            if (c == L'\t')
                row.append(8 - row.size() % 8, L' ');
            else
                row += c;
        }
        row.erase(row.find_last_not_of(L' ') + 1);
        out.push_back(std::filesystem::path(row).u8string());
        at = end == std::string::npos ? text.size() : end + 2;
    }
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

TEST_F(console_test, names_show_as_they_are)
{
    // Entries, messages and a list sent to the console all show the names'
    // characters, not what their UTF-8 bytes mean in code page 437.
    const std::string source = "\xc3\xa9t\xc3\xa9.cpp";
    write_file(dir + "/" + source, "#include \"\xc3\xbc.h\"\n#include \"\xe2\x82\xac\xf0\x9f\x98\x80.h\"\n");
    const std::string entry = "\xc3\xa9t\xc3\xa9.OBJ:\t\xc3\xbc.h \xe2\x82\xac\xf0\x9f\x98\x80.h \r\n";
    const std::string shown = "*.CPP\r\n" + entry + "*.C\r\n";
    const std::string list_name = "n\xc3\xb6/x.lst";
    const std::string message =
        "hdrscan: " + list_name + ": " + harness_error_text(ERROR_PATH_NOT_FOUND) + "\r\n";
    EXPECT_EQ(run_on_console({}), 0);
    EXPECT_EQ(run_on_console({"-o", list_name}), 1);
    // The list goes out when it is closed, before the console's own text.
    EXPECT_EQ(run_on_console({"-o", "CON"}), 0);
    EXPECT_EQ(rows(), screen_of(shown + message + entry + "\r\n" + shown));
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"), entry + "\r\n");
}

TEST_F(console_test, names_that_would_control_it_show_escaped)
{
    // A C1 control in UTF-8 and a byte that begins no character are shown
    // as escapes on the console, and the list keeps their bytes; a name with
    // an escape sequence is left out, its message showing it escaped.
    write_file(dir + "/S.C",
        "#include \"\xc2\x9b"
        "31m.h\"\n#include \"\x1b]0;T\x07.h\"\n#include \"\xfe.h\"\n");
    const std::string shown = "*.CPP\r\n*.C\r\nS.OBJ:\t\\302\\23331m.h \\376.h \r\n";
    const std::string message =
        "hdrscan: S.C: \"\\033]0;t\\007.h\" left out of the list: it holds a control byte\r\n";
    EXPECT_EQ(run_on_console({}), 0);
    EXPECT_EQ(rows(), screen_of(shown + message));
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"),
        "S.OBJ:\t\xc2\x9b"
        "31m.h \xfe.h \r\n\r\n");
}

TEST_F(console_test, a_character_split_across_writes)
{
    // Each write ends inside a character, and the last leaves one unfinished.
    plat_handle h;
    plat_file_info info;
    ASSERT_EQ(plat_create("CON", &h, &info), 0);
    for (const char* piece : {"\xc3", "\xa9\xe2", "\x82", "\xac\r\n\xf0\x9f", "\x98\x80.\r\nend\xe2\x82"})
        EXPECT_EQ(plat_write(h, piece, strlen(piece)), 0);
    EXPECT_EQ(plat_close(h), 0);
    EXPECT_EQ(rows(), screen_of("\xc3\xa9\xe2\x82\xac\r\n\xf0\x9f\x98\x80.\r\nend\xef\xbf\xbd"));
}

// The UTF-8 of each write shows as the characters it encodes: a byte that
// begins none, and the bytes of a character that breaks off, all together,
// show as one U+FFFD each.
TEST_F(console_test, broken_bytes_show_as_replacement_characters)
{
    struct {
        const char* utf8;
        const wchar_t* shown;
    } cases[] = {
        {"A.OBJ:\t.", L"A.OBJ:\t."},
        {"\xc3\xa9t\xc3\xa9", L"\x00e9t\x00e9"},
        {"\xe2\x82\xac \xef\xbf\xbf", L"\x20ac \xffff"},
        {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", L"\xd83d\xde00\xdbff\xdfff"},
        // Bytes that begin nothing: one U+FFFD each.
        {"\x80\xbf\xc0\xc1\xf5\xff", L"\xfffd\xfffd\xfffd\xfffd\xfffd\xfffd"},
        // Overlong forms, surrogates and values past U+10FFFF break off at
        // their second byte.
        {"\xe0\x80\x80", L"\xfffd\xfffd\xfffd"},
        {"\xed\xa0\x80", L"\xfffd\xfffd\xfffd"},
        {"\xf0\x8f\xbf\xbf", L"\xfffd\xfffd\xfffd\xfffd"},
        {"\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},
        // A character that breaks off is one U+FFFD, and what broke it
        // counts on its own.
        {"\xe2\x82\x41\xf0\x9f\x98 \xc3\xc3\xa9", L"\xfffd\x0041\xfffd \xfffd\x00e9"},
    };
    plat_handle h;
    plat_file_info info;
    ASSERT_EQ(plat_create("CON", &h, &info), 0);
    std::string expected;
    for (const auto& c : cases) {
        // The line end would break a character left unfinished, and show.
        EXPECT_EQ(plat_write(h, c.utf8, strlen(c.utf8)), 0);
        EXPECT_EQ(plat_write(h, "\r\n", 2), 0);
        expected += std::filesystem::path(std::wstring(c.shown)).u8string() + "\r\n";
    }
    // Every cut of a text with characters of each length shows what the
    // whole shows, and so does the text cut into single bytes.
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x82z";
    const std::string whole = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbdz\r\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(plat_write(h, text.data(), cut), 0);
        EXPECT_EQ(plat_write(h, text.data() + cut, text.size() - cut), 0);
        EXPECT_EQ(plat_write(h, "\r\n", 2), 0);
        expected += whole;
    }
    for (char byte : text)
        EXPECT_EQ(plat_write(h, &byte, 1), 0);
    EXPECT_EQ(plat_write(h, "\r\n", 2), 0);
    expected += whole;
    EXPECT_EQ(plat_close(h), 0);
    EXPECT_EQ(rows(), screen_of(expected));
}

}  // namespace
