// Bytes against unreadable pages, for each system's way to map them.
#include "guarded.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

guarded_page map_guarded()
{
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t size = info.dwPageSize;
    // Three pages in a row start without access and only the middle one is opened: with 4096-byte
    // pages, offsets 4096 to 8191 can be used and both sides still fault.
    void* all = VirtualAlloc(nullptr, 3 * size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    DWORD old;
    if (!all || !VirtualProtect(static_cast<char*>(all) + size, size, PAGE_READWRITE, &old)) {
        fprintf(stderr, "guarded: the pages cannot be mapped\n");
        abort();
    }
#else
    size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* all = mmap(nullptr, 3 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (all == MAP_FAILED || mprotect(static_cast<char*>(all) + size, size, PROT_READ | PROT_WRITE) != 0) {
        fprintf(stderr, "guarded: the pages cannot be mapped\n");
        abort();
    }
#endif
    return {static_cast<unsigned char*>(all) + size, size};
}

}  // namespace

const guarded_page& guarded()
{
    // Mapped at the first call and kept until the program ends. Both copy functions write to this
    // one page, so a pointer from either holds its bytes only until the next call.
    static const guarded_page page = map_guarded();
    return page;
}

const unsigned char* guarded_at_end(const std::string& bytes)
{
    const guarded_page& g = guarded();
    if (bytes.size() > g.size)
        abort();
    // With a 4096-byte page, 10 bytes start at offset 4086 and end at 4095. Empty input gives the
    // address of the closed page itself, so reading even one byte faults.
    unsigned char* at = g.bytes + g.size - bytes.size();
    memcpy(at, bytes.data(), bytes.size());
    return at;
}

const unsigned char* guarded_at_start(const std::string& bytes)
{
    const guarded_page& g = guarded();
    if (bytes.size() > g.size)
        abort();
    memcpy(g.bytes, bytes.data(), bytes.size());
    return g.bytes;
}
