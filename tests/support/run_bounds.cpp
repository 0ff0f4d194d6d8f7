// What the runners of every system share in holding a run to its file size
// limit: which files the run may have written, and the failure for each one
// that reached the limit.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "files.h"

namespace fs = std::filesystem;

namespace {

uint64_t size_of(const std::string& path)
{
    std::error_code error;
    uintmax_t size = fs::file_size(fs::u8path(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

std::map<std::string, uint64_t> file_sizes(const std::string& dir)
{
    std::map<std::string, uint64_t> sizes;
    for (const std::string& name : directory_order(dir))
        sizes[name] = size_of(dir + "/" + name);
    return sizes;
}

void report_files_at_limit(const std::vector<std::pair<std::string, std::string>>& streams,
    const std::string& dir, const std::map<std::string, uint64_t>& before, uint64_t limit)
{
    const std::string reached = " reached the file size limit of " + std::to_string(limit) + " bytes";
    for (const auto& stream : streams) {
        if (size_of(stream.second) >= limit)
            ADD_FAILURE() << "the run's " << stream.first << reached;
    }
    // Sources the test made large itself are not the run's doing.
    for (const auto& file : file_sizes(dir)) {
        auto old = before.find(file.first);
        if (file.second >= limit && (old == before.end() || old->second != file.second))
            ADD_FAILURE() << "the run's file " << file.first << reached;
    }
}
