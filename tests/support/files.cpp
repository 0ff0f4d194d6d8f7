// File and folder helpers for the tests, over std::filesystem, with
// UTF-8 names on every system.
#include "files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The tests speak UTF-8 names, as the tool does; Windows paths are wide.
fs::path native(const std::string& path)
{
#if defined(_WIN32)
    return fs::u8path(path);
#else
    return fs::path(path);
#endif
}

std::string from_native(const fs::path& path)
{
#if defined(_WIN32)
    return path.u8string();
#else
    return path.string();
#endif
}

FILE* open_file(const std::string& path, const char* mode)
{
#if defined(_WIN32)
    // The mode strings are plain ASCII, so widening them byte by byte gives the same letters.
    std::wstring wide_mode(mode, mode + strlen(mode));
    return _wfopen(native(path).c_str(), wide_mode.c_str());
#else
    return fopen(path.c_str(), mode);
#endif
}

}  // namespace

std::string system_path(const std::string& path)
{
#if defined(_WIN32)
    // Only a path from the root is changed: "/home/a" becomes "Z:\home\a", while a relative or
    // empty path, or one with a drive already, comes back as it was.
    if (!path.empty() && path[0] == '/') {
        std::string out = "Z:" + path;
        for (char& c : out) {
            if (c == '/')
                c = '\\';
        }
        return out;
    }
#endif
    return path;
}

std::string make_temp_dir()
{
    // Counts across calls, so each call in this process tries a new name; the process id keeps
    // test programs that run side by side apart.
    static unsigned counter = 0;
#if defined(_WIN32)
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    for (;;) {
        fs::path p = base / ("hdrscan-test-" + std::to_string(pid) + "-" + std::to_string(++counter));
        // False with ec clear means the name is already taken, perhaps left by an earlier process
        // with the same id; the loop then tries the next number. Only a real error ends it without
        // a directory.
        if (fs::create_directory(p, ec))
            return from_native(p);
        if (ec) {
            ADD_FAILURE() << "cannot make a directory under " << from_native(base) << ": " << ec.message();
            return from_native(p);
        }
    }
}

std::string make_shared_temp_dir()
{
#if defined(_WIN32)
    return make_temp_dir();
#else
    for (const char* step : {"/", "/tmp"}) {
        struct stat st;
        if (stat(step, &st) != 0 || !(st.st_mode & S_IXOTH))
            ADD_FAILURE() << "other users cannot enter " << step;
    }
    // An array, since mkdtemp writes the chosen name over the X's in place.
    char path[] = "/tmp/hdrscan-test-XXXXXX";
    // mkdtemp gives mode 0700, so the chmod is what lets other users in; 0711 lets them pass
    // through but not list the names.
    if (!mkdtemp(path) || chmod(path, 0711) != 0)
        ADD_FAILURE() << "cannot make a directory under /tmp: " << strerror(errno);
    return path;
#endif
}

void remove_tree(const std::string& path)
{
    std::error_code ec;
    // Errors are dropped, so cleaning up never throws. A symbolic link is removed itself, not what
    // it points to.
    fs::remove_all(native(path), ec);
}

void make_dir(const std::string& path)
{
    std::error_code ec;
    // A directory that already exists also fails the test, as create_directory then returns false.
    ASSERT_TRUE(fs::create_directory(native(path), ec)) << path << ": " << ec.message();
}

void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = open_file(path, "wb");
    ASSERT_TRUE(f) << path << ": " << strerror(errno);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    // Buffered bytes may reach the disk only here, so a full disk can show up in fclose after
    // fwrite has succeeded.
    ASSERT_EQ(fclose(f), 0) << path;
}

std::string read_file(const std::string& path)
{
    FILE* f = open_file(path, "rb");
    if (!f)
        return std::string();
    std::string out = read_stream(f);
    fclose(f);
    return out;
}

std::string read_stream(FILE* f)
{
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

bool path_exists(const std::string& path)
{
    std::error_code ec;
    // A link whose target is gone still counts as existing.
    return fs::exists(fs::symlink_status(native(path), ec));
}

std::vector<std::string> directory_order(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The names are left unsorted. A folder that cannot be opened gives an empty list, and an
    // error part way ends it with the names so far.
    for (fs::directory_iterator it(native(dir), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(from_native(it->path().filename()));
    return names;
}

std::string current_dir()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    // EXPECT rather than ASSERT, which returns without a value and so compiles only in void
    // functions.
    EXPECT_FALSE(ec) << ec.message();
    return from_native(p);
}

void change_dir(const std::string& path)
{
    std::error_code ec;
    fs::current_path(native(path), ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

std::string examples_dir()
{
    return system_path(HDRSCAN_EXAMPLES);
}

std::string tool_path()
{
    return system_path(HDRSCAN_BINARY);
}
