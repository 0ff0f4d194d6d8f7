// Runs of the real binary on POSIX systems about the list file: its name,
// a full disk, a file size limit, a list among the sources, a list and a
// console that both fail; console, list file, standard error and exit
// status compared byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "posix_runs.h"

namespace {

const std::string usage = console_usage();

class list_file_run : public posix_run { };

TEST_F(list_file_run, list_name_of_the_longest_path_is_used_one_past_gets_the_usage_text)
{
    // 4095 bytes is the longest path the system takes: "./" steps make one
    // that names a file here. One byte more is refused before anything is
    // made.
    put("A.C", "#include \"a.h\"\n");
    std::string steps;
    for (int i = 0; i < 2045; ++i)
        steps += "./";
    struct length_case {
        std::string list_name;  // relative to dir
        std::string made;       // the file the list lands in; empty for none
    } cases[] = {
        {steps + "X.LST", "X.LST"},
        {steps + "XY.LST", ""},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.list_name.size());
        run_result r = run_tool(dir, {"-o", c.list_name});
        EXPECT_EQ(r.out, c.made.empty() ? usage : "*.CPP\r\n*.C\r\nA.OBJ:\ta.h \r\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.made.empty() ? 2 : 0);
        if (!c.made.empty()) {
            EXPECT_EQ(list(c.made), "A.OBJ:\ta.h \r\n\r\n");
        }
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
        EXPECT_FALSE(path_exists(dir + "/XY.LST"));
    }
}

TEST_F(list_file_run, list_name_longer_than_127_is_used_whole)
{
    ASSERT_EQ(mkdir((dir + "/" + std::string(200, 'd')).c_str(), 0755), 0);
    std::string name = std::string(200, 'd') + "/" + std::string(150, 'l');
    run_result r = run_tool(dir, {"-o", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(path_exists(dir + "/" + name));
}

TEST_F(list_file_run, list_name_of_a_directory_or_of_nothing)
{
    put("A.C", "#include \"a.h\"\n");
    ASSERT_EQ(mkdir((dir + "/ADIR").c_str(), 0755), 0);
    struct failure_case {
        std::string name;
        std::string message;
    } cases[] = {
        {"ADIR", "hdrscan: ADIR: Is a directory\n"},
        // The system's "No such file or directory" would not say what is
        // wrong with a name of nothing.
        {"", "hdrscan: the list file's name is empty\n"},
    };
    for (const failure_case& c : cases) {
        run_result r = run_tool(dir, {"-o", c.name});
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_FALSE(path_exists(at("DEPENDS.LST"))) << c.name;
    }
}

TEST_F(list_file_run, list_file_on_a_full_disk)
{
    put("A.C", "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "/dev/full"});
    EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\nA.OBJ:\ta.h \r\n");
    EXPECT_EQ(r.err, "hdrscan: /dev/full: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    // A device is never taken away, whatever failed on it.
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(list_file_run, list_cut_short_is_taken_away)
{
    // A list of about 6 KiB, cut by a file size limit of 4 KiB: a cut list
    // would be newer than every source, and make would trust it.
    for (int i = 0; i < 100; ++i)
        put("S" + std::to_string(i) + ".C",
            "#include \"header_" + std::to_string(i) + "_with_a_long_name.h\"\n");
    ASSERT_EQ(symlink("target.lst", (dir + "/LINK.LST").c_str()), 0);
    struct cut_case {
        const char* what;
        std::string old_list;  // what the list held before the run; empty for none
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a new list", "", {}, "hdrscan: DEPENDS.LST: File too large (list removed)\n"},
        {"an old list emptied", "old entries\r\n\r\n", {},
            "hdrscan: DEPENDS.LST: File too large (list removed)\n"},
        {"a list named through a link", "", {"-o", "LINK.LST"},
            "hdrscan: LINK.LST: File too large (list emptied)\n"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.old_list.empty())
            put("DEPENDS.LST", c.old_list);
        run_options how;
        how.out = stdout_to::dev_null;
        how.file_size_limit = 4096;
        run_result r = run_tool(dir, c.args, how);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(path_exists(dir + "/DEPENDS.LST"));
    }
    // The link stays, and what it leads to is empty, not cut.
    struct stat st;
    ASSERT_EQ(lstat((dir + "/LINK.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(path_exists(dir + "/target.lst"));
    EXPECT_EQ(list("target.lst"), "");
    // Without the limit the same run writes the whole list.
    run_result r = run_tool(dir, {}, {stdout_to::dev_null});
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(list().size(), 4096u);
}

TEST_F(list_file_run, list_among_the_sources_is_not_read_back_once_written_out)
{
    // Source names that hold all of an include line but its '#' (a name
    // that holds one has no entry: no list holds a '#') put one in every
    // line of the list; 40 KiB of them are written out to the file before
    // the search for "*.C" finds the list, which must not be read back
    // while it grows.
    files lines;
    for (int i = 0; i < 200; ++i) {
        // No blank: a name that holds one would have no entry at all.
        std::string base = "include\"seen" + std::to_string(i) + "\"" + std::string(180, 'p');
        write_file(at(base + ".CPP"), "#include \"a.h\"\n");
        lines.push_back({base + ".CPP", base + ".OBJ:\ta.h "});
    }
    write_file(at("DEPS.C"), "#include \"old.h\"\n");
    lines.push_back({"DEPS.C", "DEPS.OBJ:\t"});
    run_result r = run_tool(dir, {"-o", "DEPS.C"});
    EXPECT_GT(read_file(at("DEPS.C")).size(), 40000u);
    expect_entries(r, lines, "DEPS.C");
    EXPECT_EQ(r.status, 0);
}

TEST_F(list_file_run, shorter_list_leaves_no_old_bytes)
{
    write_file(at("DEPENDS.LST"), std::string(5000, 'o'));
    write_file(at("A.C"), "#include \"a.h\"\n");
    run_result r = run_tool(dir, {});
    EXPECT_EQ(read_file(at("DEPENDS.LST")), "A.OBJ:\ta.h \r\n\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(list_file_run, list_is_made_as_any_file_and_an_old_one_keeps_its_mode)
{
    // A new list takes the mode the umask leaves of 0666, as any file a
    // user makes, so that make run by another user reads it; an old one
    // keeps the mode it had. The umask is set here: the run inherits it.
    put("A.C", "#include \"a.h\"\n");
    mode_t mask = umask(022);
    run_result made = run_tool(dir, {});
    put("OLD.LST", "old entries\r\n\r\n");
    ASSERT_EQ(chmod(at("OLD.LST").c_str(), 0604), 0);
    run_result kept = run_tool(dir, {"-o", "OLD.LST"});
    umask(mask);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(kept.status, 0);
    struct stat st;
    ASSERT_EQ(stat(at("DEPENDS.LST").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(at("OLD.LST").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(list("OLD.LST"), "A.OBJ:\ta.h \r\n\r\n");
}

TEST_F(list_file_run, list_file_and_console_both_failing)
{
    write_file(at("A.C"), "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "/dev/full"}, {stdout_to::dev_full});
    EXPECT_EQ(r.err,
        "hdrscan: /dev/full: No space left on device\n"
        "hdrscan: stdout: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(long_run, list_past_two_gigabytes)
{
    // 150 names for one source of 16 MiB of include lines: a list of about
    // 2.3 GiB from little disk. The console goes to /dev/null; the list is
    // checked by its size and its last bytes, as a 32-bit test cannot hold it.
    std::string text;
    std::string names;
    for (int i = 0; text.size() < (size_t {16} << 20); ++i) {
        std::string name = "h" + std::to_string(1000000 + i) + std::string(190, 'n') + ".h";
        text += "#include \"" + name + "\"\n";
        names += name + " ";
    }
    write_file(at("S000.C"), text);
    const int sources = 150;
    for (int i = 1; i < sources; ++i) {
        std::string name = std::to_string(1000 + i).substr(1);
        ASSERT_EQ(link(at("S000.C").c_str(), at("S" + name + ".C").c_str()), 0);
    }
    // The list is larger than any other run may write, and takes longer.
    run_options how;
    how.out = stdout_to::dev_null;
    how.file_size_limit = uint64_t {3} << 30;
    how.time_limit = long_time_limit;
    run_result r = run_tool(dir, {}, how);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The last source in the directory's order, which the list itself may
    // follow there.
    std::string last;
    for (const std::string& n : directory_order(dir)) {
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".C") == 0)
            last = n;
    }
    std::string entry = last.substr(0, last.size() - 1) + "OBJ:\t" + names + "\r\n\r\n";
    uint64_t wanted = static_cast<uint64_t>(entry.size()) * sources;
    ASSERT_GT(wanted, uint64_t {1} << 31);
    struct stat st;
    ASSERT_EQ(stat(at("DEPENDS.LST").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), wanted);
    int fd = open(at("DEPENDS.LST").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string end(entry.size(), 0);
    EXPECT_EQ(pread(fd, &end[0], end.size(), static_cast<off_t>(wanted - entry.size())),
        static_cast<ssize_t>(end.size()));
    close(fd);
    EXPECT_TRUE(end == entry) << "the last entry differs";
}

}  // namespace
