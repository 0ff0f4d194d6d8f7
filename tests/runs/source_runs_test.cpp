// Runs of the real binary on POSIX systems about what the directory holds:
// entries that are not plain files, sources that cannot be read, names hard
// for C strings, formats and make, and sizes far past the buffers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "posix_runs.h"

namespace {

class source_run : public posix_run { };

TEST_F(source_run, source_that_opens_but_cannot_be_read)
{
    // Reading a process's memory at offset 0 opens fine and fails with EIO.
    put("A.C", "#include \"a.h\"\n");
    ASSERT_EQ(symlink("/proc/self/mem", (dir + "/BAD.C").c_str()), 0);
    put("Z.C", "#include \"z.h\"\n");
    const std::string message = "hdrscan: BAD.C: Input/output error\n";
    std::string console = "*.CPP\r\n*.C\r\n";
    std::string merged = console;
    std::string listed;
    for (const std::string& n : directory_order(dir)) {
        std::string entry = n == "A.C" ? "A.OBJ:\ta.h " : n == "Z.C" ? "Z.OBJ:\tz.h " : "BAD.OBJ:\t";
        console += entry + "\r\n";
        listed += entry + "\r\n\r\n";
        // The message comes after the source's entry is complete.
        merged += entry + "\r\n" + (n == "BAD.C" ? message : "");
    }
    run_result r = run_tool(dir, {});
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list(), listed);
    // Both streams into one file, as "hdrscan > log 2>&1" gives them.
    run_result m = run_tool(dir, {}, {stdout_to::stderr_file});
    EXPECT_EQ(m.err, merged);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(list(), listed);
    // With standard error closed the message goes nowhere: the list file,
    // opened first, must not take the free descriptor 2.
    run_options closed;
    closed.stderr_closed = true;
    run_result c = run_tool(dir, {}, closed);
    EXPECT_EQ(c.out, console);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(list(), listed);
}

// Runs as another user, in a folder that user can enter wherever the
// suite runs from: a run it could not start would prove nothing.
class other_user_run : public posix_run {
protected:
    void SetUp() override { dir = make_shared_temp_dir(); }
};

TEST_F(other_user_run, unreadable_directory_is_reported_once_and_its_list_taken_away)
{
    // A list that misses sources would be trusted by make as a cut one
    // would: it goes the same way, and the one message says so.
    put("A.C", "#include \"a.h\"\n");
    struct unreadable_case {
        const char* what;
        std::string old_list;  // what DEPENDS.LST held before the run; empty for none
        std::vector<std::string> args;
        std::string message;
        std::string target;  // what the link's target holds after the run
    } cases[] = {
        {"a new list", "", {}, "hdrscan: .: Permission denied (list removed)\n", "old entries\r\n\r\n"},
        {"an old list", "A.OBJ:\ta.h \r\n\r\n", {}, "hdrscan: .: Permission denied (list removed)\n",
            "old entries\r\n\r\n"},
        {"a list named through a link", "", {"-o", "LINK.LST"},
            "hdrscan: .: Permission denied (list emptied)\n", ""},
        {"a device", "", {"-o", "/dev/null"}, "hdrscan: .: Permission denied\n", "old entries\r\n\r\n"},
    };
    ASSERT_EQ(symlink("target.lst", at("LINK.LST").c_str()), 0);
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The files the run as another user must write.
        put("target.lst", "old entries\r\n\r\n");
        ASSERT_EQ(chmod(at("target.lst").c_str(), 0666), 0);
        if (!c.old_list.empty()) {
            put("DEPENDS.LST", c.old_list);
            ASSERT_EQ(chmod(at("DEPENDS.LST").c_str(), 0666), 0);
        }
        // Writable and searchable, so the list can be made, but not readable.
        ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
        run_result r = run_tool(dir, c.args, {stdout_to::file, true});
        chmod(dir.c_str(), 0755);
        // 126 and 127: the run could not enter the folder or start the tool.
        ASSERT_LT(r.status, 126) << "user 65534 cannot run the tool in " << dir;
        EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(path_exists(at("DEPENDS.LST")));
        EXPECT_EQ(list("target.lst"), c.target);
    }
    // The link stays, and a device is never taken away.
    struct stat st;
    ASSERT_EQ(lstat(at("LINK.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(source_run, entries_that_are_not_plain_files)
{
    write_file(at("A.C"), "#include \"a.h\"\n");
    write_file(at("real.txt"), "#include \"linked.h\"\n");
    ASSERT_EQ(symlink("real.txt", at("LINK.C").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.txt", at("DANGLE.C").c_str()), 0);
    ASSERT_EQ(mkfifo(at("PIPE.C").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(at("LIB.C").c_str(), 0755), 0);
    write_file(at("LIB.C/INNER.C"), "#include \"inner.h\"\n");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string sock_path = at("SOCK.C");
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Links that lead nowhere are sources that are missing: each has its
    // entry and says why it cannot be read, so that make stops on it.
    ASSERT_EQ(symlink("LOOP.C", at("LOOP.C").c_str()), 0);

    run_result r = run_tool(dir, {});
    close(sock);
    expect_entries(r,
        {{"A.C", "A.OBJ:\ta.h "}, {"LINK.C", "LINK.OBJ:\tlinked.h "}, {"LIB.C", "LIB.OBJ:\t"},
            {"DANGLE.C", "DANGLE.OBJ:\t"}, {"LOOP.C", "LOOP.OBJ:\t"}});
    std::string err;
    for (const std::string& n : directory_order(dir)) {
        if (n == "DANGLE.C")
            err += "hdrscan: DANGLE.C: No such file or directory\n";
        if (n == "LOOP.C")
            err += "hdrscan: LOOP.C: Too many levels of symbolic links\n";
    }
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 1);
}

// Every source is closed once it is read, and so is a directory named like
// one: with a descriptor lost for each, a directory of some thousand
// sources would run out of them under the usual limit of 1,024.
TEST_F(source_run, sources_by_the_thousand_under_a_descriptor_limit)
{
    std::map<std::string, std::string> entries;
    for (int i = 0; i < 1100; ++i) {
        std::string n = std::to_string(i);
        make_dir(at("D" + n + ".C"));
        entries["D" + n + ".C"] = "D" + n + ".OBJ:\t";
        put("F" + n + ".C", "#include \"f" + n + ".h\"\n");
        entries["F" + n + ".C"] = "F" + n + ".OBJ:\tf" + n + ".h ";
    }
    run_options how;
    how.open_files_limit = 1024;
    run_result r = run_tool(dir, {}, how);
    std::string console = "*.CPP\r\n*.C\r\n";
    std::string listed;
    for (const std::string& n : directory_order(dir)) {
        auto e = entries.find(n);
        if (e != entries.end()) {
            console += e->second + "\r\n";
            listed += e->second + "\r\n\r\n";
        }
    }
    EXPECT_EQ(r.err, "");
    // Some thousand lines each: a difference is told, not shown.
    EXPECT_TRUE(r.out == console) << "the console differs";
    EXPECT_TRUE(list() == listed) << "the list differs";
    EXPECT_EQ(r.status, 0);
}

TEST_F(source_run, names_hard_for_strings_and_formats)
{
    // With ".C" the longest name the file system allows: 255 bytes.
    std::string long_base(253, 'L');
    const std::vector<std::pair<std::string, std::string>> sources = {
        {long_base + ".C", long_base + ".OBJ:\tlong.h "},
        {"\xc3\xa9t\xc3\xa9\xfe.C", "\xc3\xa9t\xc3\xa9\xfe.OBJ:\thigh\xc9.h pct%d.h "},
    };
    write_file(at(sources[0].first), "#include \"long.h\"\n");
    write_file(at(sources[1].first), "#include \"high\xc9.h\"\n#include \"pct%d.h\"\n");
    // Names make would misread have no entry; their messages hold them as
    // they are, format directives too.
    write_file(at("with blank.C"), "#include \"blank.h\"\n");
    write_file(at("100%s%n.C"), "#include \"pct%d.h\"\n");
    write_file(at("ctl\x1b[2J.C"), "#include \"ctl.h\"\n");
    write_file(at("hang\xff.C"), "#include \"hang.h\"\n");
    // Only an extension is a hidden name here.
    write_file(at(".C"), "#include \"hidden.h\"\n");
    // The longest name again, with a blank: its object name, two bytes
    // longer, is shown cut to the 255 bytes a note keeps, and says so.
    std::string blank_base = std::string(120, 'B') + " " + std::string(132, 'b');
    write_file(at(blank_base + ".C"), "#include \"b.h\"\n");
    run_result r = run_tool(dir, {});
    expect_entries(r, sources);
    std::vector<std::string> said;
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        said.push_back(r.err.substr(at, end - at));
    std::sort(said.begin(), said.end());
    std::vector<std::string> wanted = {
        "hdrscan: 100%s%n.C: \"100%s%n.OBJ\" left out of the list, so the source has no entry: make would "
        "read it as a pattern",
        "hdrscan: ctl\\033[2J.C: \"ctl\\033[2J.OBJ\" left out of the list, so the source has no entry: it "
        "holds a control byte",
        "hdrscan: " + blank_base + ".C: \"" + blank_base +
            ".O...\" left out of the list, so the source has no entry: make would read it as two names",
        "hdrscan: with blank.C: \"with blank.OBJ\" left out of the list, so the source has no entry: make "
        "would read it as two names",
        // wmake would never finish a list that holds this byte.
        "hdrscan: hang\\377.C: \"hang\\377.OBJ\" left out of the list, so the source has no entry: make "
        "would never finish reading it",
    };
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(said, wanted);
    EXPECT_EQ(r.status, 0);
}

TEST_F(long_run, large_directory_with_few_sources)
{
    // 100,000 entries, one in a hundred a source.
    for (int i = 0; i < 100000; ++i) {
        std::string name = at("f" + std::to_string(i) + (i % 100 == 0 ? ".C" : ".txt"));
        int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        if (i % 100 == 0) {
            std::string text = "#include \"h" + std::to_string(i) + ".h\"\n";
            ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
        close(fd);
    }
    run_options how;
    how.time_limit = long_time_limit;
    run_result r = run_tool(dir, {}, how);
    std::string console = "*.CPP\r\n*.C\r\n";
    int count = 0;
    for (const std::string& n : directory_order(dir)) {
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".C") == 0) {
            std::string base = n.substr(0, n.size() - 2);
            console += base + ".OBJ:\th" + base.substr(1) + ".h \r\n";
            ++count;
        }
    }
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.status, 0);
}

// Sparse sources: a directive, zero bytes, and a directive past 2 GiB and
// past 4 GiB, sizes past what 31 and 32 bits hold. On machines whose long
// and size_t have 32, a file offset, a size or a count kept in either would
// wrap there, and a size taken modulo 2^32 would end the reading after the
// first read.
TEST_F(long_run, sources_past_two_and_four_gigabytes)
{
    const std::string head = "#include \"first.h\"\n";
    struct huge_case {
        off_t at;          // where the last directive's line starts
        const char* name;  // the name it gives
    } cases[] = {
        {(off_t {1} << 31) + static_cast<off_t>(head.size()), "last.h"},
        {(off_t {1} << 32) + 100, "past4g.h"},
    };
    for (const huge_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = at("HUGE.C");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string tail = std::string("\n#include \"") + c.name + "\"\n";
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), c.at), static_cast<ssize_t>(tail.size()));
        close(fd);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_size, c.at + static_cast<off_t>(tail.size()));
        run_options how;
        how.time_limit = long_time_limit;
        run_result r = run_tool(dir, {}, how);
        std::string entry = std::string("HUGE.OBJ:\tfirst.h ") + c.name + " ";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "*.CPP\r\n*.C\r\n" + entry + "\r\n");
        EXPECT_EQ(read_file(at("DEPENDS.LST")), entry + "\r\n\r\n");
        EXPECT_EQ(r.status, 0);
        remove_tree(path);
    }
}

}  // namespace
