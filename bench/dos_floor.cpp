// The floor for hdrscan's job on DOS, a .COM program like hdrscan.com:
// find every *.CPP and then every *.C source with DOS's own Find First and
// Find Next, read each with INT 21h in 36 KiB pieces, doing nothing with
// the bytes, and write as many bytes as the list
// file named on the command line holds (hdrscan's DEPENDS.LST) to standard
// output and to a list of its own, FLOOR.LST. Anything hdrscan.com costs
// beyond this is its own.
//   FLOOR [list]
#include "platform/platform.h"

namespace {

typedef unsigned short u16;

// DOSBox charges a read four cycles a byte, but never more than is left
// before its next event, so each read costs about the same once it is a
// few KiB long, and the fewer the reads, the cheaper the job: measured
// with the bench at 50,000 cycles, each doubling from 4 KiB to 32 KiB made
// the floor faster, and 36 KiB faster still (doc/dos.md gives the figures).
// 36 KiB is the largest multiple of 4 KiB that leaves the linker script's
// 24 KiB of stack. FLOOR_READ_SIZE lets a build measure another size.
#ifndef FLOOR_READ_SIZE
#define FLOOR_READ_SIZE 36864
#endif
unsigned char buffer[FLOOR_READ_SIZE];

// DOS's find data area; the name stands at offset 30.
unsigned char find_area[43];

// Calls INT 21h; returns the carry flag, ax in *result.
int int21(u16 ax, u16 bx, u16 cx, const void* dx, u16* result)
{
    bool carry;
    asm volatile("int $0x21" : "=a"(*result), "=@ccc"(carry) : "a"(ax), "b"(bx), "c"(cx), "d"(dx) : "memory");
    return carry;
}

// Reads the named file to its end; returns the bytes it held.
uint32_t read_all(const char* name)
{
    u16 handle;
    uint32_t total = 0;
    if (int21(0x3d00, 0, 0, name, &handle))
        return 0;
    u16 got;
    while (!int21(0x3f00, handle, sizeof buffer, buffer, &got) && got > 0)
        total += got;
    int21(0x3e00, handle, 0, nullptr, &got);
    return total;
}

// Writes count bytes of buffer to handle.
void put(plat_handle handle, uint32_t count)
{
    while (count > 0) {
        size_t n = count < sizeof buffer ? count : sizeof buffer;
        int error = 0;
        if (!plat_write(handle, buffer, n, &error))
            return;
        count -= n;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    plat_std std;
    plat_startup(&std, &argc, &argv);
    uint32_t list_bytes = argc > 1 ? read_all(argv[1]) : 0;
    plat_handle list;
    plat_file_info info;
    int error = 0;
    if (!plat_create("FLOOR.LST", &list, &info, &error))
        return 1;
    u16 ignored;
    int21(0x1a00, 0, 0, find_area, &ignored);
    static const char* const specs[] = {"*.CPP", "*.C"};
    for (const char* spec : specs) {
        for (int more = !int21(0x4e00, 0, 0x10, spec, &ignored); more;
             more = !int21(0x4f00, 0, 0, nullptr, &ignored))
            read_all(reinterpret_cast<const char*>(find_area + 30));
    }
    for (size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = 'x';
    put(std.out, list_bytes);
    put(list, list_bytes);
    return plat_close(list, &error) ? 0 : 1;
}
