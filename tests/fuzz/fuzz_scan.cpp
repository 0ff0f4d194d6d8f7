// Arbitrary bytes as one source: the production reader's pieces and
// scan_source, with reads of every size, are held to the reference
// reading; any difference aborts, so libFuzzer keeps the input.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory_files.h"
#include "platform/platform.h"
#include "reference.h"
#include "scan/reader.h"

namespace {

int source_fd = -1;
int console_fd = -1;
int list_fd = -1;

// The pieces of the source through the production reader, read in chunks.
std::vector<std::string> read_all(size_t chunk)
{
    harness_read got = harness_pieces(fd_path(source_fd).c_str(), chunk);
    expect(got.error == 0, "no read error");
    return got.pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (source_fd < 0) {
        source_fd = memory_file("source");
        console_fd = memory_file("console");
        list_fd = memory_file("list");
    }
    // The first byte picks the read size, so every byte offset of an input
    // can fall on a refill boundary. The tiniest reads are kept for short
    // inputs, where they cost few system calls.
    static const size_t chunks[] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64, 100, 253, 254, 255, 65536};
    size_t pick = data[0] % (sizeof chunks / sizeof chunks[0]);
    if (size > 512 && pick < 5)
        pick += 5;
    size_t chunk = chunks[pick];
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    put(source_fd, bytes);

    expect(read_all(chunk) == reference_pieces(bytes), "pieces");
    std::string source = fd_path(source_fd);
    // The names in their list forms; the path of a descriptor holds no byte
    // that would leave the entry out.
    std::string line =
        reference_entry(source + ".OBJ", reference_names(bytes, plat_names_ignore_case)).value();
    // The whole entry through the same calls the run makes, in reads of the
    // chosen size and of the full one.
    for (size_t reads : {chunk, size_t(0)}) {
        int result =
            harness_scan(source.c_str(), fd_path(console_fd).c_str(), fd_path(list_fd).c_str(), reads);
        expect(result == 0, "scan result");
        expect(take(console_fd) == line + "\r\n", "console entry");
        expect(take(list_fd) == line + "\r\n\r\n", "list entry");
    }
    return 0;
}
