// Arbitrary bytes as include lines placed where a common line and a rare
// one meet: at the end of the first read buffer, where the scanner keeps a
// line and decides it again, right after a lead that ends near the 254-byte
// cut, or at the start. The scan is held to the reference; any difference
// aborts, so libFuzzer keeps the input.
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

// Lines without a '#', up to size bytes, the last one cut to fit.
std::string filler(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "    value = table[index] + 1;\n";
    text.resize(size);
    if (size > 0)
        text.back() = '\n';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static int source_fd = memory_file("source");
    static int console_fd = memory_file("console");
    static int list_fd = memory_file("list");
    // The first byte picks the place, the second how far from it.
    std::string lines(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t step = data[1];
    std::string bytes;
    switch (data[0] % 3) {
    case 0:
        // The lines start up to 63 bytes before the end of the first read.
        bytes = filler(plat_read_size - step % 64) + lines;
        break;
    case 1:
        // A lead of 190 to 265 bytes with no line end: the lines' first
        // piece starts at the cut or runs into it.
        bytes = std::string(190 + step % 76, step % 2 ? ' ' : 'x') + lines;
        break;
    default:
        bytes = lines;
        break;
    }
    put(source_fd, bytes);
    std::string source = fd_path(source_fd);
    // The names in their list forms; the path of a descriptor holds no byte
    // that would leave the entry out.
    std::string entry =
        reference_entry(source + ".OBJ", reference_names(bytes, plat_names_ignore_case)).value();
    int result = harness_scan(source.c_str(), fd_path(console_fd).c_str(), fd_path(list_fd).c_str());
    expect(result == 0, "scan result");
    expect(take(console_fd) == entry + "\r\n", "console entry");
    expect(take(list_fd) == entry + "\r\n\r\n", "list entry");
    return 0;
}
