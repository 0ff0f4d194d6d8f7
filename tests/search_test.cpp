// The source search over real temporary directories, and the wildcard rules.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "files.h"
#include "search/search.h"

namespace {

struct match_case {
    const char* pattern;
    const char* name;
    int expected;
};

TEST(wildcard_match, dos_rules_on_any_length)
{
    const match_case cases[] = {
        {"*.CPP", "MAIN.CPP", 1},
        {"*.CPP", "main.cpp", 1},
        {"*.CPP", "Main.Cpp", 1},
        {"*.CPP", "longer.name.CPP", 1},
        {"*.CPP", "x.cppx", 0},
        {"*.CPP", "x.cc", 0},
        {"*.CPP", "x.cp", 0},
        {"*.CPP", "noext", 0},
        {"*.CPP", "trail.", 0},
        {"*.C", "UTIL.C", 1},
        {"*.C", "util.cpp", 0},
        {"*.C", "a.c.bak", 0},
        {"*.C", "a.bak.c", 1},
        {"?.C", "A.C", 1},
        {"?.C", "AB.C", 0},
        {"A?.C", "A.C", 1},
        {"A?C.C", "AC.C", 0},
        {"*", "noext", 1},
        {"*", "x.c", 0},
        {"*.*", "x.c", 1},
        {"MAIN.*", "main.anything", 1},
        {"M*X.C", "MAIN.C", 1},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
}

// The search state is large, and one serves every test.
search_state state;

class search_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        search_init(&state);
        dir = make_temp_dir();
        saved = current_dir();
        change_dir(dir);
    }
    void TearDown() override
    {
        // Leave no search open on the directory about to go.
        search_first(&state, "*.NONE");
        change_dir(saved);
        remove_tree(dir);
    }

    // Every name the search yields for spec, in its order.
    static std::vector<std::string> all(const char* spec)
    {
        std::vector<std::string> found;
        for (int r = search_first(&state, spec); r != search_none; r = search_next(&state))
            found.push_back(state.found_path);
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

    std::string dir;
    std::string saved;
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
    EXPECT_EQ(search_failed(&state), 0);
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
    // Only the link to a real file stands for a plain file.
    EXPECT_EQ(all("*.C"), (std::vector<std::string> {"LINKED.C"}));
}

#endif

TEST_F(search_test, nothing_found_keeps_found_path)
{
    write_file("ONE.CPP", "");
    ASSERT_EQ(search_first(&state, "*.CPP"), search_found);
    EXPECT_STREQ(state.found_path, "ONE.CPP");
    EXPECT_EQ(search_next(&state), search_none);
    EXPECT_STREQ(state.found_path, "ONE.CPP");
    EXPECT_EQ(search_first(&state, "*.C"), search_none);
    EXPECT_STREQ(state.found_path, "ONE.CPP");
    EXPECT_STREQ(state.search_spec, "*.C");
    // After the end, further calls keep saying so.
    EXPECT_EQ(search_next(&state), search_none);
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
    ASSERT_EQ(search_first(&state, "*.CPP"), search_found);
    EXPECT_EQ(all("*.C"), (std::vector<std::string> {"C.C"}));
    std::string spec = "*." + std::string(80, 'C');
    EXPECT_EQ(search_first(&state, spec.c_str()), search_none);
    EXPECT_EQ(search_next(&state), search_none);
}

struct announced_case {
    const char* what;
    bool first_runs_to_end;  // the "*.CPP" search is run until it ends
    const char* announced;   // the pattern given to search_expect
    int past_full;           // -1, or long .C names that make the kept entries this many bytes
                             // more than the kept area holds
    bool kept;               // the "*.C" search is expected to be answered from the first listing
};

// Whether the second search came from the first listing or from a listing
// of its own shows in a file made between the two: only a new listing sees
// it. Either way the names must be exactly those of a real listing.
TEST_F(search_test, an_announced_search_yields_what_a_listing_would)
{
    const announced_case cases[] = {
        {"kept", true, "*.C", -1, true},
        {"first search abandoned", false, "*.C", -1, false},
        {"other pattern announced", true, "*.H", -1, false},
        {"names that fill the kept area exactly", true, "*.C", 0, true},
        {"one byte more than the kept area holds", true, "*.C", 1, false},
    };
    int n = 0;
    for (const announced_case& c : cases) {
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
        // Entries the search passes over must not reach the kept listing.
        write_file(".HIDDEN.C", "");
        ASSERT_EQ(mkfifo("PIPE.C", 0644), 0);
        ASSERT_EQ(symlink("UTIL.C", "LINKED.C"), 0);
        ASSERT_EQ(symlink("missing-target", "DANGLE.C"), 0);
#else
        expected = 2;
#endif
        size_t long_names = 0;
        if (c.past_full >= 0) {
            // Each kept entry takes its name's length plus one. Names of up
            // to 251 bytes, the last two sized to make the sum exact.
            size_t left = sizeof state.kept.entries + static_cast<size_t>(c.past_full);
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

        search_expect(&state, c.announced);
        if (c.first_runs_to_end)
            EXPECT_EQ(all("*.CPP").size(), 2u);
        else
            ASSERT_EQ(search_first(&state, "*.CPP"), search_found);
        write_file("LATE.C", "");
        std::vector<std::string> second = all("*.C");
        EXPECT_EQ(search_failed(&state), 0);
        if (c.kept) {
            EXPECT_EQ(second, before);
        } else {
            EXPECT_EQ(second, all("*.C"));
            EXPECT_EQ(second.size(), before.size() + 1);
        }
        // An announcement serves one search only.
        write_file("LATER.C", "");
        EXPECT_EQ(all("*.C").size(), before.size() + 2);
        change_dir(dir);
    }
}

}  // namespace
