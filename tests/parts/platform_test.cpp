// The platform calls whose mistakes the runs cannot show: file identity,
// and taking away a list whose writing failed.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "files.h"
#include "fixture.h"
#include "platform/platform.h"
#if !defined(_WIN32)
#include "readdir_seam.h"
#endif
#include "scan/reader.h"
#include "text/text.h"

namespace {

class platform_test : public folder_test { };

TEST_F(platform_test, identity_needs_the_volume_and_the_file)
{
    // One file opened twice is one file; with another volume, or another
    // file number, the same identity must not say so.
    std::string path = dir + "/f";
    write_file(path, "x");
    static scan_reader a;
    static scan_reader b;
    int error = 0;
    ASSERT_TRUE(scan_open_source(&a, path.c_str(), &error));
    ASSERT_TRUE(scan_open_source(&b, path.c_str(), &error));
    EXPECT_TRUE(plat_same_file(a.handle, &a.info, b.handle, &b.info));
    plat_file_info other = b.info;
    other.volume ^= 1;
    EXPECT_FALSE(plat_same_file(a.handle, &a.info, b.handle, &other));
    other = b.info;
    other.file ^= 1;
    EXPECT_FALSE(plat_same_file(a.handle, &a.info, b.handle, &other));
    scan_close_source(&a);
    scan_close_source(&b);
}

TEST_F(platform_test, discard_removes_only_the_file_that_was_written)
{
    std::string path = dir + "/LIST";
    plat_handle h;
    plat_file_info info;
    int error = 0;
    // Open, or closed already (a failed close): either way it goes.
    for (bool open : {true, false}) {
        ASSERT_TRUE(plat_create(path.c_str(), &h, &info, &error));
        EXPECT_TRUE(info.is_regular);
        ASSERT_TRUE(plat_write(h, "cut", 3, &error));
        if (!open) {
            ASSERT_TRUE(plat_close(h, &error));
            h = plat_no_handle;
        }
        EXPECT_EQ(plat_discard(h, path.c_str(), &info), plat_removed) << open;
        EXPECT_FALSE(path_exists(path)) << open;
    }
    // Another file put under the name meanwhile is not the one written. It
    // is made first, so the system cannot give it the written file's number.
    write_file(dir + "/NEW", "someone else's");
    ASSERT_TRUE(plat_create((dir + "/OTHER").c_str(), &h, &info, &error));
    ASSERT_TRUE(plat_close(h, &error));
    remove_tree(dir + "/OTHER");
    ASSERT_EQ(rename((dir + "/NEW").c_str(), (dir + "/OTHER").c_str()), 0);
    EXPECT_EQ(plat_discard(plat_no_handle, (dir + "/OTHER").c_str(), &info), plat_left_alone);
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
    int error = 0;
    ASSERT_TRUE(plat_create(link.c_str(), &h, &info, &error));
    ASSERT_TRUE(plat_write(h, "cut", 3, &error));
    EXPECT_EQ(plat_discard(h, link.c_str(), &info), plat_emptied);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(path_exists(target));
    EXPECT_EQ(read_file(target), "");
    ASSERT_TRUE(plat_create("/dev/null", &h, &info, &error));
    EXPECT_FALSE(info.is_regular);
    EXPECT_EQ(plat_discard(h, "/dev/null", &info), plat_left_alone);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

#endif

}  // namespace

#if !defined(_WIN32)

namespace {

class platform_listing : public inside_folder_test { };

// Each entry of the current directory as the listing names it and tells
// what it is.
std::vector<std::pair<std::string, plat_kind>> listed_kinds()
{
    std::vector<std::pair<std::string, plat_kind>> got;
    plat_dir d {};
    int error = 0;
    EXPECT_TRUE(plat_dir_open(&d, &error));
    plat_entry entry;
    while (plat_dir_next(&d, &entry, &error))
        got.push_back({entry.name, plat_entry_kind(&d, &entry)});
    EXPECT_EQ(error, 0);
    return got;
}

TEST_F(platform_listing, entries_without_types_are_told_as_those_with_them)
{
    write_file("A.C", "x");
    make_dir("LIB.C");
    ASSERT_EQ(symlink("A.C", "LINK.C"), 0);
    ASSERT_EQ(symlink("LIB.C", "DIRLINK.C"), 0);
    ASSERT_EQ(symlink("nowhere", "DANGLE.C"), 0);
    ASSERT_EQ(mkfifo("PIPE.C", 0644), 0);
    std::vector<std::pair<std::string, plat_kind>> typed = listed_kinds();
    readdir_seam_now.strip_types = true;
    std::vector<std::pair<std::string, plat_kind>> untyped = listed_kinds();
    readdir_seam_now.strip_types = false;
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(typed,
        (std::vector<std::pair<std::string, plat_kind>> {{"A.C", plat_kind_file},
            {"DANGLE.C", plat_kind_broken}, {"DIRLINK.C", plat_kind_directory},
            {"LIB.C", plat_kind_directory}, {"LINK.C", plat_kind_file}, {"PIPE.C", plat_kind_other}}));
    std::sort(untyped.begin(), untyped.end());
    EXPECT_EQ(untyped, typed);
}

}  // namespace

#endif
