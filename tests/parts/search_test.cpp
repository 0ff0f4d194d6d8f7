// The source search over real temporary directories, and the wildcard rules.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "files.h"
#include "fixture.h"
#include "search/search.h"
#if !defined(_WIN32)
#include "readdir_seam.h"
#endif

namespace {

struct match_case {
    const char* pattern;
    const char* name;
    bool expected;
};

TEST(search_wildcard_match, dos_rules_on_any_length)
{
    const match_case cases[] = {
        {"*.CPP", "MAIN.CPP", true},
        {"*.CPP", "main.cpp", true},
        {"*.CPP", "Main.Cpp", true},
        {"*.CPP", "longer.name.CPP", true},
        {"*.CPP", "x.cppx", false},
        {"*.CPP", "x.cc", false},
        {"*.CPP", "x.cp", false},
        {"*.CPP", "noext", false},
        {"*.CPP", "trail.", false},
        {"*.C", "UTIL.C", true},
        {"*.C", "util.cpp", false},
        {"*.C", "a.c.bak", false},
        {"*.C", "a.bak.c", true},
        {"?.C", "A.C", true},
        {"?.C", "AB.C", false},
        {"A?.C", "A.C", true},
        {"A?C.C", "AC.C", false},
        {"*", "noext", true},
        {"*", "x.c", false},
        {"*.*", "x.c", true},
        {"MAIN.*", "main.anything", true},
        {"M*X.C", "MAIN.C", true},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(search_wildcard_match(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
}

// The search state is large, and one serves every test.
search_state state;

class search_test : public inside_folder_test {
protected:
    void SetUp() override
    {
        search_init(&state);
        inside_folder_test::SetUp();
    }
    void TearDown() override
    {
        // Leave no search open on the directory about to go.
        int error = 0;
        search_first(&state, "*.NONE", nullptr, &error);
        inside_folder_test::TearDown();
    }

    // Every name the search for spec yields, in its order, keeping the
    // matches of then (null: none); the search must end without a failure.
    static std::vector<std::string> all(const char* spec, const char* then = nullptr)
    {
        std::vector<std::string> found;
        int error = 0;
        for (bool r = search_first(&state, spec, then, &error); r; r = search_next(&state, &error)) {
            EXPECT_EQ(error, 0) << spec;
            found.push_back(state.found_name);
        }
        EXPECT_EQ(error, 0) << spec;
        return found;
    }

    // The names of dir that are in wanted, in the system's listing order.
    std::vector<std::string> in_directory_order(std::vector<std::string> wanted) const
    {
        std::vector<std::string> ordered;
        for (const std::string& n : directory_order(dir)) {
            if (std::find(wanted.begin(), wanted.end(), n) != wanted.end())
                ordered.push_back(n);
        }
        return ordered;
    }
};

TEST_F(search_test, yields_matching_files_and_directories_in_directory_order)
{
    write_file("MAIN.CPP", "");
    write_file("UTIL.C", "");
    write_file("README", "");
    write_file("x.cc", "");
    write_file("Mixed.Cpp", "");
    make_dir("LIB.C");
    EXPECT_EQ(all("*.CPP"), in_directory_order({"MAIN.CPP", "Mixed.Cpp"}));
    EXPECT_EQ(all("*.C"), in_directory_order({"UTIL.C", "LIB.C"}));
}

#if defined(_WIN32)

TEST_F(search_test, hidden_and_system_entries_are_never_yielded)
{
    for (const char* name : {"HIDDEN.C", "SYSTEM.C", "BOTH.C", "PLAIN.C", ".DOT.C", "RO.C"})
        write_file(name, "");
    make_dir("HIDDIR.C");
    ASSERT_TRUE(SetFileAttributesW(L"HIDDEN.C", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(L"SYSTEM.C", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(L"BOTH.C", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(L"RO.C", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(L"HIDDIR.C", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    // A leading '.' is an ordinary name here: only the attributes count.
    // wine marks such names hidden unless told to show them, and then the
    // search must pass over them as it does any hidden entry.
    std::vector<std::string> shown = {"PLAIN.C", "RO.C"};
    if (!(GetFileAttributesW(L".DOT.C") & FILE_ATTRIBUTE_HIDDEN))
        shown.push_back(".DOT.C");
    EXPECT_EQ(all("*.C"), in_directory_order(shown));
    SetFileAttributesW(L"RO.C", FILE_ATTRIBUTE_NORMAL);
}

// The system's own matching also looks at short names, where "x.cppx"
// stands as "X~1.CPP"; the search must not.
TEST_F(search_test, names_are_matched_on_the_long_name_only)
{
    write_file("x.cppx", "");
    write_file("long name.cpp", "");
    EXPECT_EQ(all("*.CPP"), (std::vector<std::string> {"long name.cpp"}));
}

#else

TEST_F(search_test, hidden_and_system_entries_are_never_yielded)
{
    write_file(".HIDDEN.C", "");
    write_file(".C", "");
    ASSERT_EQ(mkfifo("PIPE.C", 0644), 0);
    ASSERT_EQ(symlink("missing-target", "DANGLE.C"), 0);
    write_file("real.txt", "");
    ASSERT_EQ(symlink("real.txt", "LINKED.C"), 0);
    ASSERT_EQ(symlink("LOOP.C", "LOOP.C"), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string sock_path = dir + "/SOCK.C";
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(sock);
    // The link to a real file stands for a plain file, and the links that
    // lead nowhere for sources that are missing, which their open tells;
    // the rest stand for DOS's system files.
    std::vector<std::string> got = all("*.C");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string> {"DANGLE.C", "LINKED.C", "LOOP.C"}));
}

// The lowest descriptor that is free: a listing left open holds one that
// an open would otherwise get.
int lowest_free_descriptor()
{
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

TEST_F(search_test, a_search_over_or_abandoned_holds_no_descriptor)
{
    // A listing left open costs a descriptor for each search of a run.
    write_file("A.CPP", "");
    write_file("B.CPP", "");
    write_file("C.C", "");
    const int free_before = lowest_free_descriptor();
    EXPECT_EQ(all("*.CPP", "*.C").size(), 2u);
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "a listing that ran to its end";
    EXPECT_EQ(all("*.C"), (std::vector<std::string> {"C.C"}));
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "a search the kept names answered";
    int error = 0;
    ASSERT_TRUE(search_first(&state, "*.CPP", nullptr, &error));
    EXPECT_NE(lowest_free_descriptor(), free_before) << "a listing under way holds one";
    EXPECT_EQ(all("*.NONE"), (std::vector<std::string> {}));
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "a listing abandoned by a new search";
}

TEST_F(search_test, a_listing_that_fails_midway_is_told_and_its_kept_names_answer_nothing)
{
    // More sources of each kind than the listing yields before it fails,
    // so that whatever it kept misses some.
    for (const char* name : {"A.CPP", "B.CPP", "C.CPP", "U.C", "V.C", "W.C"})
        write_file(name, "");
    readdir_seam_now.entries_before_failure = 2;
    int error = 0;
    bool found = search_first(&state, "*.CPP", "*.C", &error);
    while (found)
        found = search_next(&state, &error);
    readdir_seam_now.entries_before_failure = -1;
    // Nothing left, for the reason that the directory could not be read.
    EXPECT_EQ(error, EIO);
    // The next search lists the directory itself.
    EXPECT_EQ(all("*.C"), in_directory_order({"U.C", "V.C", "W.C"}));
}

#endif

TEST_F(search_test, nothing_found_keeps_found_name)
{
    write_file("ONE.CPP", "");
    int error = 0;
    ASSERT_TRUE(search_first(&state, "*.CPP", nullptr, &error));
    EXPECT_STREQ(state.found_name, "ONE.CPP");
    EXPECT_FALSE(search_next(&state, &error));
    EXPECT_STREQ(state.found_name, "ONE.CPP");
    EXPECT_FALSE(search_first(&state, "*.C", nullptr, &error));
    EXPECT_STREQ(state.found_name, "ONE.CPP");
    EXPECT_STREQ(state.spec, "*.C");
    // After the end, further calls keep saying so.
    EXPECT_FALSE(search_next(&state, &error));
    EXPECT_EQ(error, 0);
}

TEST_F(search_test, long_names_are_given_whole)
{
    std::string name = std::string(253, 'n') + ".C";
    write_file(name, "");
    EXPECT_EQ(all("*.C"), (std::vector<std::string> {name}));
}

TEST_F(search_test, a_new_search_abandons_the_old_one)
{
    write_file("A.CPP", "");
    write_file("B.CPP", "");
    write_file("C.C", "");
    int error = 0;
    ASSERT_TRUE(search_first(&state, "*.CPP", nullptr, &error));
    EXPECT_EQ(all("*.C"), (std::vector<std::string> {"C.C"}));
    // A pattern one byte too long finds nothing, and the last name found
    // stays as it was.
    std::string spec = "*." + std::string(plat_spec_size - 2, 'C');
    EXPECT_FALSE(search_first(&state, spec.c_str(), nullptr, &error));
    EXPECT_FALSE(search_next(&state, &error));
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(state.found_name, "C.C");
}

struct kept_case {
    const char* what;
    bool first_runs_to_end;  // the "*.CPP" search is run until it ends
    const char* then;        // the pattern whose matches the "*.CPP" search keeps
    int past_full;           // -1, or long .C names that make the kept names this many bytes
                             // more than kept.names holds
    bool kept;               // the "*.C" search is expected to be answered by the kept names
};

// Whether the second search came from the first listing or from a listing
// of its own shows in a file made between the two: only a new listing sees
// it. Either way the names must be exactly those of a real listing.
TEST_F(search_test, kept_names_yield_what_a_listing_would)
{
    const kept_case cases[] = {
        {"kept", true, "*.C", -1, true},
        {"first search abandoned", false, "*.C", -1, false},
        {"other pattern kept", true, "*.H", -1, false},
        {"nothing kept", true, nullptr, -1, false},
        {"names that fill kept.names exactly", true, "*.C", 0, true},
        {"one byte more than kept.names holds", true, "*.C", 1, false},
    };
    int n = 0;
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir + "/case" + std::to_string(n++);
        make_dir(sub);
        change_dir(sub);
        write_file("MAIN.CPP", "");
        write_file("UTIL.C", "");
        write_file("TWO.CPP", "");
        make_dir("LIB.C");
        size_t expected = 3;
#if !defined(_WIN32)
        // Entries the search passes over must not be among the kept names.
        write_file(".HIDDEN.C", "");
        ASSERT_EQ(mkfifo("PIPE.C", 0644), 0);
        ASSERT_EQ(symlink("UTIL.C", "LINKED.C"), 0);
        ASSERT_EQ(symlink("missing-target", "DANGLE.C"), 0);
        // A link that leads nowhere is yielded, so its open can tell.
        expected = 4;
#else
        expected = 2;
#endif
        size_t long_names = 0;
        if (c.past_full >= 0) {
            // Each kept entry takes its name's length plus one. Names of up
            // to 251 bytes, the last two sized to make the sum exact.
            size_t left = sizeof state.kept.names + static_cast<size_t>(c.past_full);
            for (const std::string& name : all("*.C"))
                left -= name.size() + 1;
            for (; left > 0; ++long_names) {
                size_t take = left <= 252 ? left : left - 252 >= 100 ? 252 : left - 100;
                std::string head = std::to_string(long_names);
                write_file(head + std::string(take - 3 - head.size(), 'x') + ".C", "");
                left -= take;
            }
        }
        std::vector<std::string> before = all("*.C");
        ASSERT_EQ(before.size(), expected + long_names);

        int error = 0;
        if (c.first_runs_to_end)
            EXPECT_EQ(all("*.CPP", c.then).size(), 2u);
        else
            ASSERT_TRUE(search_first(&state, "*.CPP", c.then, &error));
        write_file("LATE.C", "");
        std::vector<std::string> second = all("*.C");
        if (c.kept) {
            EXPECT_EQ(second, before);
        } else {
            EXPECT_EQ(second, all("*.C"));
            EXPECT_EQ(second.size(), before.size() + 1);
        }
        // Kept names serve one search only.
        write_file("LATER.C", "");
        EXPECT_EQ(all("*.C").size(), before.size() + 2);
        change_dir(dir);
    }
}

}  // namespace
