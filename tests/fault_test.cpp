// Fault runs of the real binary: entries that are not plain files, names that
// are hard for C strings and formats, and sizes far past the buffers.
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

#include "e2e_cases.h"
#include "files.h"
#include "fixture.h"
#include "run.h"

namespace {

class fault_test : public folder_test {
protected:
    // Holds the run's console and list file to the given entries (source
    // name, entry line), the CPP sources' first, each group in directory
    // order, as the end-to-end table's runs are held.
    void expect_entries(const run_result& r, const files& lines, const std::string& list_name = "DEPENDS.LST")
    {
        e2e_case c {};
        c.entries = lines;
        std::string console;
        std::string listed;
        expected_output(c, directory_order(dir), &console, &listed);
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(read_file(at(list_name)), listed);
    }
};

TEST_F(fault_test, entries_that_are_not_plain_files)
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

    run_result r = run_tool(dir, {});
    close(sock);
    expect_entries(r, {{"A.C", "A.OBJ:\ta.h "}, {"LINK.C", "LINK.OBJ:\tlinked.h "}, {"LIB.C", "LIB.OBJ:\t"}});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(fault_test, names_hard_for_strings_and_formats)
{
    // With ".C" the longest name the file system allows: 255 bytes.
    std::string long_base(253, 'L');
    const std::vector<std::pair<std::string, std::string>> sources = {
        {long_base + ".C", long_base + ".OBJ:\tlong.h "},
        {"\xc3\xa9t\xc3\xa9\xff.C", "\xc3\xa9t\xc3\xa9\xff.OBJ:\thigh\xc9.h pct%d.h "},
    };
    write_file(at(sources[0].first), "#include \"long.h\"\n");
    write_file(at(sources[1].first), "#include \"high\xc9.h\"\n#include \"pct%d.h\"\n");
    // Names make would misread have no entry; their messages hold them as
    // they are, format directives too.
    write_file(at("with blank.C"), "#include \"blank.h\"\n");
    write_file(at("100%s%n.C"), "#include \"pct%d.h\"\n");
    write_file(at("ctl\x1b[2J.C"), "#include \"ctl.h\"\n");
    // Only an extension is a hidden name here.
    write_file(at(".C"), "#include \"hidden.h\"\n");
    run_result r = run_tool(dir, {});
    expect_entries(r, sources);
    std::vector<std::string> said;
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        said.push_back(r.err.substr(at, end - at));
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said,
        (std::vector<std::string> {
            "hdrscan: 100%s%n.C: \"100%s%n.OBJ\" left out of the list: make would read it as a pattern, and "
            "the source with it",
            "hdrscan: ctl\\033[2J.C: \"ctl\\033[2J.OBJ\" left out of the list: it holds a control byte, and "
            "the "
            "source with it",
            "hdrscan: with blank.C: \"with blank.OBJ\" left out of the list: make would read it as two "
            "names, and "
            "the source with it",
        }));
    EXPECT_EQ(r.status, 0);
}

TEST_F(fault_test, list_among_the_sources_is_not_read_back_once_written_out)
{
    // Source names that hold an include line put one in every line of the
    // list; 40 KiB of them are written out to the file before the search
    // for "*.C" finds the list. Read back, it would give their names.
    files lines;
    for (int i = 0; i < 200; ++i) {
        // No blank: a name that holds one would have no entry at all.
        std::string base = "#include\"seen" + std::to_string(i) + "\"" + std::string(180, 'p');
        write_file(at(base + ".CPP"), "#include \"a.h\"\n");
        lines.push_back({base + ".CPP", "\\" + base + ".OBJ:\ta.h "});
    }
    write_file(at("DEPS.C"), "#include \"old.h\"\n");
    lines.push_back({"DEPS.C", "DEPS.OBJ:\t"});
    run_result r = run_tool(dir, {"-o", "DEPS.C"});
    EXPECT_GT(read_file(at("DEPS.C")).size(), 40000u);
    expect_entries(r, lines, "DEPS.C");
    EXPECT_EQ(r.status, 0);
}

TEST_F(fault_test, shorter_list_leaves_no_old_bytes)
{
    write_file(at("DEPENDS.LST"), std::string(5000, 'o'));
    write_file(at("A.C"), "#include \"a.h\"\n");
    run_result r = run_tool(dir, {});
    EXPECT_EQ(read_file(at("DEPENDS.LST")), "A.OBJ:\ta.h \r\n\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(fault_test, list_file_and_console_both_failing)
{
    write_file(at("A.C"), "#include \"a.h\"\n");
    run_result r = run_tool(dir, {"-o", "/dev/full"}, {stdout_to::dev_full});
    EXPECT_EQ(r.err,
        "hdrscan: /dev/full: No space left on device\n"
        "hdrscan: stdout: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

// Runs that take seconds: ctest labels every test of this fixture "long",
// so a quick round can leave them out with -LE long.
class long_run : public fault_test { };

// The time bound of this fixture's runs, which read gigabytes or write
// them, on a 32-bit machine and under the sanitizers too.
const unsigned long_time_limit = 600;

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
