// End to end on Windows only: wide names and command lines, names that have
// no UTF-8 form, paths past the old 260-character limit, names that the
// old DOS rules take for devices, and the attributes of the list.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_cases.h"
#include "files.h"
#include "harness.h"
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

class win32_test : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }
    std::string dir;
};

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
    // devices, and AUX or COM1 would wait for ever. Every run is bounded.
    const std::vector<std::string> sources = {"nul.c", "aux.c", "con.c", "com1.c", "prn.c", "lpt1.cpp"};
    e2e_case c = {};
    for (const std::string& name : sources) {
        std::string base = name.substr(0, name.find('.'));
        write_itself(dir, name, "#include \"" + base + ".h\"\r\n#include \"" + name + "\"\r\n");
        c.entries.push_back({name, base + ".OBJ:\t" + base + ".h " + name + " "});
    }
    run_options bounded;
    bounded.time_limit = 60;
    std::string console;
    std::string list;
    expected_output(c, directory_order(dir), &console, &list);
    run_result r = run_tool(dir, {}, bounded);
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/DEPENDS.LST"), list);
    // A device the user names is the device: -o NUL sends the list nowhere.
    remove_tree(dir + "/DEPENDS.LST");
    r = run_tool(dir, {"-o", "NUL"}, bounded);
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
        run_options bounded;
        bounded.time_limit = 60;
        run_result r = run_tool(dir, {"-o", name}, bounded);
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

}  // namespace
