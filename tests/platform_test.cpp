// The platform calls whose mistakes the runs cannot show: file identity,
// taking away a list whose writing failed, and on Windows the UTF-8 that a
// console is shown as UTF-16.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "files.h"
#include "platform/platform.h"
#include "scan/reader.h"
#include "text/text.h"

namespace {

class platform_test : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }
    std::string dir;
};

TEST_F(platform_test, identity_needs_the_volume_and_the_file)
{
    // One file opened twice is one file; with another volume, or another
    // file number, the same identity must not say so.
    std::string path = dir + "/f";
    write_file(path, "x");
    static text_reader a;
    static text_reader b;
    ASSERT_EQ(text_open_read(&a, path.c_str()), text_opened);
    ASSERT_EQ(text_open_read(&b, path.c_str()), text_opened);
    EXPECT_EQ(plat_same_file(a.handle, &a.info, b.handle, &b.info), 1);
    plat_file_info other = b.info;
    other.volume ^= 1;
    EXPECT_EQ(plat_same_file(a.handle, &a.info, b.handle, &other), 0);
    other = b.info;
    other.file ^= 1;
    EXPECT_EQ(plat_same_file(a.handle, &a.info, b.handle, &other), 0);
    text_close_reader(&a);
    text_close_reader(&b);
}

TEST_F(platform_test, discard_removes_only_the_file_that_was_written)
{
    std::string path = dir + "/LIST";
    plat_handle h;
    plat_file_info info;
    // Open, or closed already (a failed close): either way it goes.
    for (bool open : {true, false}) {
        ASSERT_EQ(plat_create(path.c_str(), &h, &info), 0);
        EXPECT_EQ(info.is_regular, 1);
        ASSERT_EQ(plat_write(h, "cut", 3), 0);
        if (!open) {
            ASSERT_EQ(plat_close(h), 0);
            h = plat_no_handle;
        }
        EXPECT_EQ(plat_discard(h, path.c_str(), &info), plat_removed) << open;
        EXPECT_FALSE(path_exists(path)) << open;
    }
    // Another file put under the name meanwhile is not the one written. It
    // is made first, so the system cannot give it the written file's number.
    write_file(dir + "/NEW", "someone else's");
    ASSERT_EQ(plat_create((dir + "/OTHER").c_str(), &h, &info), 0);
    ASSERT_EQ(plat_close(h), 0);
    remove_tree(dir + "/OTHER");
    ASSERT_EQ(rename((dir + "/NEW").c_str(), (dir + "/OTHER").c_str()), 0);
    EXPECT_EQ(plat_discard(plat_no_handle, (dir + "/OTHER").c_str(), &info), plat_kept);
    EXPECT_EQ(read_file(dir + "/OTHER"), "someone else's");
}

#if !defined(_WIN32)

TEST_F(platform_test, discard_leaves_links_and_devices)
{
    // Through a link only the file it leads to is emptied; a device is
    // never touched.
    std::string target = dir + "/target";
    std::string link = dir + "/link";
    ASSERT_EQ(symlink("target", link.c_str()), 0);
    plat_handle h;
    plat_file_info info;
    ASSERT_EQ(plat_create(link.c_str(), &h, &info), 0);
    ASSERT_EQ(plat_write(h, "cut", 3), 0);
    EXPECT_EQ(plat_discard(h, link.c_str(), &info), plat_emptied);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(path_exists(target));
    EXPECT_EQ(read_file(target), "");
    ASSERT_EQ(plat_create("/dev/null", &h, &info), 0);
    EXPECT_EQ(info.is_regular, 0);
    EXPECT_EQ(plat_discard(h, "/dev/null", &info), plat_kept);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

#endif

#if defined(_WIN32)

// The UTF-16 that one piece of UTF-8 gives, with the state it leaves.
std::wstring decode(plat_utf8_state* state, const std::string& utf8)
{
    // One unit past the contract's room is watched for an overrun.
    std::wstring wide(utf8.size() + 2, L'#');
    size_t n = plat_utf8_to_utf16(state, utf8.data(), utf8.size(), &wide[0]);
    EXPECT_LE(n, utf8.size() + 1);
    EXPECT_EQ(wide[utf8.size() + 1], L'#');
    wide.resize(n);
    return wide;
}

TEST(utf8_to_utf16, characters_and_broken_bytes)
{
    struct {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"A.OBJ:\t\r\n", L"A.OBJ:\t\r\n"},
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        plat_utf8_state state = {};
        EXPECT_EQ(decode(&state, c.utf8), c.wide);
        EXPECT_EQ(state.need, 0);
    }
}

TEST(utf8_to_utf16, a_character_split_across_writes)
{
    // Every cut of a text with characters of each length gives what the
    // whole gives, also cut into single bytes.
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x82z";
    plat_utf8_state whole_state = {};
    const std::wstring whole = decode(&whole_state, text);
    ASSERT_EQ(whole, L"a\x00e9\x20ac\xd83d\xde00\xfffdz");
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        plat_utf8_state state = {};
        std::wstring got = decode(&state, text.substr(0, cut));
        got += decode(&state, text.substr(cut));
        EXPECT_EQ(got, whole);
    }
    plat_utf8_state state = {};
    std::wstring got;
    for (char byte : text)
        got += decode(&state, std::string(1, byte));
    EXPECT_EQ(got, whole);
    // A cut at the very end is left for the next write.
    state = {};
    EXPECT_EQ(decode(&state, "x\xf0\x9f"), L"x");
    EXPECT_EQ(state.need, 2);
}

#endif

}  // namespace
