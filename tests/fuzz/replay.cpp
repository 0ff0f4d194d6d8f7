// Replays fuzz inputs without libFuzzer: every file named, and every file in
// every folder named, goes once through the fuzz target's check, which
// aborts on any difference from the reference. So the same check runs where
// libFuzzer does not, under an emulator on another machine.
//   fuzz_scan PATH...   (each fuzz_* program of a build without libFuzzer)
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The bytes of the file at path; false when it cannot be read.
bool read_whole(const std::string& path, std::string* bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    bytes->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The files at path: itself, or the files in it (in name order) when it is
// a folder.
std::vector<std::string> inputs_at(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {path};
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(path + "/" + name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::string& path : inputs_at(argv[i])) {
            std::string bytes;
            if (!read_whole(path, &bytes)) {
                fprintf(stderr, "replay: %s: cannot be read\n", path.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // A replay of nothing would pass unseen.
    if (replayed == 0) {
        fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    printf("replay: %zu inputs, no difference from the reference\n", replayed);
    return 0;
}
