// The DOS build in DOSBox: the table every build runs (e2e_cases.h) and the
// DOS cases, all in one DOSBox start through a batch file, with the exit
// status taken by IF ERRORLEVEL. DOSBox shows no standard error to a
// redirection, so messages are not compared here; the status is.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include <string>
#include <vector>

#include "e2e_cases.h"
#include "files.h"
#include "fixture.h"

namespace {

// One run of the batch: what to do in which folder, and what it left.
struct dos_run {
    std::string folder;              // 8.3 folder under the drive's root; empty for the root
    std::vector<std::string> args;   // the command line
    std::string out;                 // standard output, read back
    int status = -1;                 // ERRORLEVEL, read back
    std::vector<std::string> order;  // DIR /B of the folder after the run
    char drive = 'C';                // C, the host folder, or a mounted image's letter
    std::string launcher = "";       // a command that starts the program, with a blank after it
};

// A FAT image that DOSBox mounts under a drive letter.
struct dos_image {
    char drive;
    const char* type;  // "floppy" or "hdd"
    std::string path;
};

// A batch line for args: blanks kept by quotes, '%' doubled so the batch
// language passes it on.
std::string command_line(const std::string& launcher, const std::vector<std::string>& args)
{
    std::string line = launcher + "C:\\HDRSCAN.COM";
    for (const std::string& a : args) {
        std::string word;
        for (char c : a) {
            if (c == '%')
                word += "%%";
            else
                word.push_back(c);
        }
        line += a.find(' ') != std::string::npos ? " \"" + word + "\"" : " " + word;
    }
    return line;
}

std::string lines_of(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Runs every run in one DOSBox start with drive C on root and the images
// mounted, failing the calling test when DOSBox does not end within
// seconds or a file it writes passes file_limit bytes.
void run_in_dosbox(const std::string& root, std::vector<dos_run>* runs,
    const std::vector<dos_image>& images = {}, int seconds = 300,
    uint64_t file_limit = HDRSCAN_RUN_FILE_LIMIT)
{
    write_file(root + "/HDRSCAN.COM", read_file(HDRSCAN_COM));
    std::vector<std::string> rc = {"@ECHO OFF", "SET RC=0"};
    for (int n = 1; n <= 255; ++n)
        rc.push_back("IF ERRORLEVEL " + std::to_string(n) + " SET RC=" + std::to_string(n));
    rc.push_back("ECHO %RC%>%1");
    write_file(root + "/RC.BAT", lines_of(rc));
    make_dir(root + "/OUT");
    std::vector<std::string> batch = {"@ECHO OFF"};
    for (size_t i = 0; i < runs->size(); ++i) {
        const dos_run& r = (*runs)[i];
        std::string n = std::to_string(i);
        batch.push_back(std::string(1, r.drive) + ":");
        batch.push_back("CD \\" + r.folder);
        batch.push_back(command_line(r.launcher, r.args) + " > C:\\OUT\\O" + n + ".TXT");
        batch.push_back("CALL C:\\RC.BAT C:\\OUT\\R" + n + ".TXT");
        batch.push_back("DIR /B > C:\\OUT\\D" + n + ".TXT");
        batch.push_back("C:");
    }
    batch.push_back("CD \\");
    write_file(root + "/ALL.BAT", lines_of(batch));
    // Headless and as fast as the host allows.
    write_file(root + "/DOSBOX.CNF",
        "[sdl]\nfullscreen=false\nautolock=false\nwaitonerror=false\n[cpu]\ncore=dynamic\ncycles=max\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n");
    // DOSBox writes the program's files into the host folder, so it runs
    // under the bounds of every run of the tool: a program that writes or
    // loops without end is stopped by the file size limit or killed after
    // the given seconds.
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bash " HDRSCAN_BOUNDED_SH " " +
        std::to_string(file_limit) + " " + std::to_string(seconds) + " " + std::string(HDRSCAN_DOSBOX) +
        " -noconsole -conf '" + root + "/DOSBOX.CNF' -c 'mount c \"" + root + "\"'";
    for (const dos_image& image : images)
        command +=
            " -c 'imgmount " + std::string(1, image.drive) + " \"" + image.path + "\" -t " + image.type + "'";
    command += " -c 'c:' -c 'CALL ALL.BAT' -c exit >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    for (size_t i = 0; i < runs->size(); ++i) {
        dos_run& r = (*runs)[i];
        std::string n = std::to_string(i);
        r.out = read_file(root + "/OUT/O" + n + ".TXT");
        std::string status = read_file(root + "/OUT/R" + n + ".TXT");
        r.status = status.empty() ? -1 : atoi(status.c_str());
        r.order = split_lines(read_file(root + "/OUT/D" + n + ".TXT"));
    }
}

// The host file in dir that DOS shows as name, whatever its case there.
std::string host_name(const std::string& dir, const std::string& name)
{
    for (const std::string& n : directory_order(dir)) {
        if (upper_case(n) == upper_case(name))
            return dir + "/" + n;
    }
    return dir + "/" + name;
}

// A case as DOS gives it: every name in 8.3 upper case, the object names too.
e2e_case as_on_dos(e2e_case c)
{
    for (auto& e : c.entries) {
        e.first = upper_case(e.first);
        size_t head = e.second.find(":\t");
        e.second = upper_case(e.second.substr(0, head)) + e.second.substr(head);
    }
    return c;
}

// The DOS runs' folder is the root of drive C.
class dos_test : public folder_test {
protected:
    const std::string& root = dir;
};

// The table's cases as runs on drive, each in a folder of its own made
// under dir.
std::vector<dos_run> table_runs(const std::vector<e2e_case>& cases, const std::string& dir, char drive)
{
    std::vector<dos_run> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string folder = "C" + std::to_string(i);
        make_dir(dir + "/" + folder);
        put_files(dir + "/" + folder, cases[i].put);
        runs.push_back({folder, cases[i].args, "", -1, {}, drive});
    }
    return runs;
}

// Holds each run of the table to its case; list_of gives the bytes of the
// list file a run left in its folder.
template<typename list_reader>
void check_table(const std::vector<e2e_case>& cases, const std::vector<dos_run>& runs, list_reader list_of)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        e2e_case c = as_on_dos(cases[i]);
        const dos_run& r = runs[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.status, c.usage.empty() ? 0 : 2);
        if (!c.usage.empty()) {
            EXPECT_EQ(r.out, c.usage);
            EXPECT_EQ(std::count(r.order.begin(), r.order.end(), "DEPENDS.LST"), 0);
            continue;
        }
        std::string console;
        std::string list;
        expected_output(c, r.order, &console, &list);
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(list_of(r, c.list_name), list);
    }
}

TEST_F(dos_test, table_of_runs_and_dos_cases)
{
    std::vector<e2e_case> cases = e2e_cases(true);
    std::vector<dos_run> runs = table_runs(cases, root, 'C');
    // A list file that cannot be created, and a long name that DOS shows
    // in 8.3 form.
    make_dir(root + "/NOLIST");
    write_file(root + "/NOLIST/A.C", "#include \"a.h\"\n");
    runs.push_back({"NOLIST", {"-o", "NO\\SUCH\\DEPS.LST"}, "", -1, {}});
    make_dir(root + "/LONG");
    write_file(root + "/LONG/longfilename.cpp", "#include \"Long.H\"\n");
    runs.push_back({"LONG", {}, "", -1, {}});

    run_in_dosbox(root, &runs);

    check_table(cases, runs, [this](const dos_run& r, const std::string& name) {
        return read_file(host_name(root + "/" + r.folder, name));
    });
    const dos_run& nolist = runs[cases.size()];
    EXPECT_EQ(nolist.status, 1);
    EXPECT_EQ(nolist.out, "");
    const dos_run& long_name = runs[cases.size() + 1];
    EXPECT_EQ(long_name.status, 0);
    EXPECT_EQ(long_name.out, "*.CPP\r\nLONGFI~1.OBJ:\tlong.h \r\n*.C\r\n");
}

TEST_F(dos_test, runs_that_run_away_are_stopped_and_fail)
{
    // Batch files stand in for a broken build: one that appends to a file
    // without end is stopped by the file size limit, well before the time
    // bound; one that loops without end is killed after the bound. Either
    // fails the test that ran it.
    write_file(root + "/FILL.BAT",
        lines_of({"@ECHO OFF", ":AGAIN", "ECHO " + std::string(70, 'f') + ">>C:\\BIG.TXT", "GOTO AGAIN"}));
    write_file(root + "/SPIN.BAT", lines_of({"@ECHO OFF", ":AGAIN", "GOTO AGAIN"}));
    const int bound = 10;
    const uint64_t limit = 16384;
    struct runaway_case {
        const char* what;
        const char* launcher;  // the batch, with the program as its ignored argument
        bool stopped_by_limit;
    } cases[] = {
        {"a file without end", "CALL C:\\FILL.BAT ", true},
        {"a loop without end", "CALL C:\\SPIN.BAT ", false},
    };
    for (const runaway_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<dos_run> runs = {{"", {}, "", -1, {}, 'C', c.launcher}};
        ::testing::TestPartResultArray failures;
        auto start = std::chrono::steady_clock::now();
        {
            ::testing::ScopedFakeTestPartResultReporter catcher(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            run_in_dosbox(root, &runs, {}, bound, limit);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GT(failures.size(), 0) << "the run was not reported";
        if (c.stopped_by_limit) {
            EXPECT_LT(seconds, bound) << "ended by the time bound, not by the limit";
        } else {
            EXPECT_GE(seconds, bound);
        }
        EXPECT_LT(seconds, bound + 20);
        EXPECT_LE(read_file(root + "/BIG.TXT").size(), limit);
        remove_tree(root + "/BIG.TXT");
    }
}

TEST_F(dos_test, devices_are_not_sources)
{
    // A folder shared with another system may hold files named like DOS's
    // devices; opening one opens the device, whatever the extension. NUL
    // gives bytes on every read and CON waits for the keyboard, so without
    // the device test the run would never end: the time bound tells.
    make_dir(root + "/DEV");
    for (const char* device : {"NUL", "CON", "AUX", "COM1", "LPT1"})
        write_file(root + "/DEV/" + device + ".C", std::string("#include \"") + device + ".h\"\r\n");
    write_file(root + "/DEV/A.C", "#include \"a.h\"\r\n");
    write_file(root + "/DEV/B.CPP", "#include \"b.h\"\r\n");
    std::vector<dos_run> runs = {{"DEV", {}, "", -1, {}}};
    run_in_dosbox(root, &runs, {}, 60);
    EXPECT_EQ(runs[0].status, 0);
    EXPECT_EQ(runs[0].out, "*.CPP\r\nB.OBJ:\tb.h \r\n*.C\r\nA.OBJ:\ta.h \r\n");
    EXPECT_EQ(read_file(root + "/DEV/DEPENDS.LST"), "B.OBJ:\tb.h \r\n\r\nA.OBJ:\ta.h \r\n\r\n");
}

TEST_F(dos_test, short_of_memory_it_refuses_to_start)
{
    // The program needs the whole 64 KiB segment. LOADFIX takes memory
    // away and starts it in what is left: 632 KiB are free, so 92 KiB are
    // left in the first run, 42 KiB in the second. LOADFIX passes no
    // ERRORLEVEL on, and hdrscan's refusal goes to the screen: what tells
    // is that the program, given an argument echo to write, writes nothing.
    make_dir(root + "/MEM");
    std::vector<dos_run> runs = {
        {"MEM", {"x"}, "", -1, {}, 'C', "LOADFIX -540 "}, {"MEM", {"x"}, "", -1, {}, 'C', "LOADFIX -590 "}};
    run_in_dosbox(root, &runs, {}, 60);
    EXPECT_NE(runs[0].out.find(console_usage()), std::string::npos) << runs[0].out;
    EXPECT_EQ(runs[1].out.find("HDRSCAN"), std::string::npos) << runs[1].out;
    EXPECT_EQ(runs[1].out.find("x,"), std::string::npos) << runs[1].out;
}

// Runs a command of the host's, failing the calling test unless it succeeds;
// returns its standard output.
std::string host_command(const std::string& command)
{
    FILE* p = popen(command.c_str(), "r");
    EXPECT_TRUE(p) << command;
    if (!p)
        return std::string();
    std::string out = read_stream(p);
    EXPECT_EQ(pclose(p), 0) << command << ": " << out;
    return out;
}

// The free bytes of a FAT image, as mdir tells them ("1 024 bytes free").
long image_free_bytes(const std::string& image)
{
    std::string out = host_command("mdir -i '" + image + "' ::");
    size_t at = out.rfind("bytes free");
    size_t line = out.rfind('\n', at);
    std::string digits;
    for (size_t i = line == std::string::npos ? 0 : line; i < at; ++i) {
        if (out[i] >= '0' && out[i] <= '9')
            digits.push_back(out[i]);
    }
    return digits.empty() ? -1 : atol(digits.c_str());
}

// Tells whether the host has the tools that make and read FAT images.
bool have_fat_tools()
{
    return system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0;
}

// Makes image a FAT floppy of kib KiB that holds what dir holds, folders
// too.
void make_image(const std::string& image, int kib, const std::string& dir)
{
    host_command("mkfs.fat -C '" + image + "' " + std::to_string(kib) + " >/dev/null && mcopy -s -i '" +
        image + "' '" + dir + "'/* ::");
}

// The bytes of the file at path ("FOLDER/NAME") on image; empty when there
// is none. scratch is a host path the file may be copied to.
std::string image_file(const std::string& image, const std::string& path, const std::string& scratch)
{
    remove_tree(scratch);
    if (system(("mcopy -n -i '" + image + "' '::/" + path + "' '" + scratch + "' 2>/dev/null").c_str()) != 0)
        return "";
    return read_file(scratch);
}

TEST_F(dos_test, full_disk_takes_the_cut_list_away)
{
    if (!have_fat_tools())
        GTEST_SKIP() << "mkfs.fat and mtools (dosfstools, mtools) make the FAT image";
    // A 1.44 MB floppy holding 60 sources and a file that leaves 1 KiB
    // free: the list of about 3 KiB does not fit.
    std::string image = root + "/FULL.IMG";
    std::string files = root + "/files";
    make_dir(files);
    std::string console = "*.CPP\r\n*.C\r\n";
    for (int i = 10; i < 70; ++i) {
        std::string n = std::to_string(i);
        write_file(
            files + "/S" + n + ".C", "#include \"header" + n + ".h\"\r\n#include \"another" + n + ".h\"\r\n");
    }
    host_command(
        "mkfs.fat -C '" + image + "' 1440 >/dev/null && mcopy -i '" + image + "' '" + files + "'/* ::");
    long free_bytes = image_free_bytes(image);
    ASSERT_GT(free_bytes, 4096);
    write_file(files + "/FILL.BIN", std::string(static_cast<size_t>(free_bytes - 1024), 'f'));
    host_command("mcopy -i '" + image + "' '" + files + "/FILL.BIN' ::");
    ASSERT_EQ(image_free_bytes(image), 1024);

    std::vector<dos_run> runs = {{"", {}, "", -1, {}, 'A'}};
    run_in_dosbox(root, &runs, {{'A', "floppy", image}});
    EXPECT_EQ(runs[0].status, 1);
    // Every entry still reached the screen; the cut list is gone, and with
    // it every byte it took.
    for (const std::string& name : runs[0].order) {
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".C") == 0) {
            std::string n = name.substr(1, name.size() - 3);
            console += "S" + n + ".OBJ:\theader" + n + ".h another" + n + ".h \r\n";
        }
    }
    EXPECT_EQ(runs[0].out, console);
    EXPECT_EQ(std::count(runs[0].order.begin(), runs[0].order.end(), "DEPENDS.LST"), 0);
    EXPECT_EQ(image_free_bytes(image), 1024);
}

TEST_F(dos_test, table_on_a_fat_image)
{
    // The same table on a FAT file system that DOSBox's own DOS reads and
    // writes, with the short names mtools gives (LONGFI~1.CPP).
    if (!have_fat_tools())
        GTEST_SKIP() << "mkfs.fat and mtools (dosfstools, mtools) make the FAT image";
    std::vector<e2e_case> cases = e2e_cases(true);
    std::string tree = root + "/tree";
    make_dir(tree);
    std::vector<dos_run> runs = table_runs(cases, tree, 'D');
    std::string image = root + "/TABLE.IMG";
    make_image(image, 2880, tree);
    run_in_dosbox(root, &runs, {{'D', "floppy", image}});
    check_table(cases, runs, [&](const dos_run& r, const std::string& name) {
        return image_file(image, r.folder + "/" + name, root + "/list");
    });
}

TEST_F(dos_test, attributes_on_a_fat_image)
{
    // Hidden and system entries are passed over, files and folders alike;
    // a read-only source is read like any other. (A read-only list would
    // not tell: DOSBox's own FAT code lets function 3Ch replace it.)
    if (!have_fat_tools())
        GTEST_SKIP() << "mkfs.fat and mtools (dosfstools, mtools) make the FAT image";
    std::string tree = root + "/tree";
    make_dir(tree);
    make_dir(tree + "/ATTR");
    const char* const names[] = {"N.C", "H.C", "S.C", "HS.CPP", "R.CPP", "R.C"};
    for (const char* name : names)
        write_file(tree + "/ATTR/" + name, std::string("#include \"") + name + ".h\"\r\n");
    make_dir(tree + "/ATTR/HDIR.C");
    std::string image = root + "/ATTR.IMG";
    make_image(image, 1440, tree);
    std::string on = " -i '" + image + "' ::/ATTR/";
    host_command("mattrib +h" + on + "H.C && mattrib +s" + on + "S.C && mattrib +h +s" + on +
        "HS.CPP && mattrib +r" + on + "R.CPP && mattrib +r" + on + "R.C && mattrib +h" + on + "HDIR.C");

    std::vector<dos_run> runs = {{"ATTR", {}, "", -1, {}, 'A'}};
    run_in_dosbox(root, &runs, {{'A', "floppy", image}});
    EXPECT_EQ(runs[0].status, 0);
    // DOSBox's DIR shows every entry, so the directory order comes from it.
    std::string console;
    std::string list;
    for (const char* ext : {".CPP", ".C"}) {
        console += std::string("*") + ext + "\r\n";
        for (const std::string& name : runs[0].order) {
            if ((name == "N.C" || name == "R.C" || name == "R.CPP") && name.substr(name.find('.')) == ext) {
                std::string entry = name.substr(0, name.find('.')) + ".OBJ:\t";
                for (char c : name)
                    entry.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
                entry += ".h ";
                console += entry + "\r\n";
                list += entry + "\r\n\r\n";
            }
        }
    }
    EXPECT_EQ(runs[0].out, console);
    EXPECT_EQ(image_file(image, "ATTR/DEPENDS.LST", root + "/list"), list);
}

}  // namespace
