// End to end on Windows only: wide names and command lines, names that have
// no UTF-8 form, and paths past the old 260-character limit.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "files.h"
#include "harness.h"
#include "run.h"

namespace {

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

}  // namespace
