// The DOS build in DOSBox: the table every build runs (e2e_cases.h) and the
// DOS cases, all in one DOSBox start through a batch file, with the exit
// status taken by IF ERRORLEVEL. DOSBox shows no standard error to a
// redirection, so messages are not compared here; the status is.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <string>
#include <vector>

#include "e2e_cases.h"
#include "files.h"

namespace {

// One run of the batch: what to do in which folder, and what it left.
struct dos_run {
    std::string folder;              // 8.3 folder under the drive's root; empty for the root
    std::vector<std::string> args;   // the command line
    std::string out;                 // standard output, read back
    int status = -1;                 // ERRORLEVEL, read back
    std::vector<std::string> order;  // DIR /B of the folder after the run
    char drive = 'C';                // C, the host folder, or a mounted image's letter
};

// A FAT image that DOSBox mounts under a drive letter.
struct dos_image {
    char drive;
    const char* type;  // "floppy" or "hdd"
    std::string path;
};

// A batch line for args: blanks kept by quotes, '%' doubled so the batch
// language passes it on.
std::string command_line(const std::vector<std::string>& args)
{
    std::string line = "C:\\HDRSCAN.COM";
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
// mounted.
void run_in_dosbox(
    const std::string& root, std::vector<dos_run>* runs, const std::vector<dos_image>& images = {})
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
        batch.push_back(command_line(r.args) + " > C:\\OUT\\O" + n + ".TXT");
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
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 " +
        std::string(HDRSCAN_DOSBOX) + " -noconsole -conf '" + root + "/DOSBOX.CNF' -c 'mount c \"" + root +
        "\"'";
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

class dos_test : public ::testing::Test {
protected:
    void SetUp() override { root = make_temp_dir(); }
    void TearDown() override { remove_tree(root); }
    std::string root;
};

TEST_F(dos_test, table_of_runs_and_dos_cases)
{
    std::vector<e2e_case> cases = e2e_cases(true);
    std::vector<dos_run> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string folder = "C" + std::to_string(i);
        std::string dir = root + "/" + folder;
        make_dir(dir);
        put_files(dir, cases[i].put);
        runs.push_back({folder, cases[i].args, "", -1, {}});
    }
    // A list file that cannot be created, and a long name that DOS shows
    // in 8.3 form.
    make_dir(root + "/NOLIST");
    write_file(root + "/NOLIST/A.C", "#include \"a.h\"\n");
    runs.push_back({"NOLIST", {"-o", "NO\\SUCH\\DEPS.LST"}, "", -1, {}});
    make_dir(root + "/LONG");
    write_file(root + "/LONG/longfilename.cpp", "#include \"Long.H\"\n");
    runs.push_back({"LONG", {}, "", -1, {}});

    run_in_dosbox(root, &runs);

    for (size_t i = 0; i < cases.size(); ++i) {
        e2e_case c = as_on_dos(cases[i]);
        const dos_run& r = runs[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.status, 0);
        std::string dir = root + "/" + r.folder;
        if (!c.usage.empty()) {
            EXPECT_EQ(r.out, c.usage);
            EXPECT_FALSE(path_exists(host_name(dir, "DEPENDS.LST")));
            continue;
        }
        std::string console;
        std::string list;
        expected_output(c, r.order, &console, &list);
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(read_file(host_name(dir, c.list_name)), list);
    }
    const dos_run& nolist = runs[cases.size()];
    EXPECT_EQ(nolist.status, 1);
    EXPECT_EQ(nolist.out, "");
    const dos_run& long_name = runs[cases.size() + 1];
    EXPECT_EQ(long_name.status, 0);
    EXPECT_EQ(long_name.out, "*.CPP\r\nLONGFI~1.OBJ:\tlong.h \r\n*.C\r\n");
}

// Runs a command of the host's, failing the calling test unless it succeeds;
// returns its standard output.
std::string host_command(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    EXPECT_TRUE(p) << command;
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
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

TEST_F(dos_test, full_disk_takes_the_cut_list_away)
{
    if (system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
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

TEST(dos_build, hidden_and_system_attributes)
{
    GTEST_SKIP() << "DOSBox's ATTRIB changes nothing and host files cannot be made hidden or system there";
}

}  // namespace
