// The platform layer over DOS services (INT 21h) for a .COM program built
// with g++ -m16: the start-up code, files by handle, the directory by Find
// First and Find Next, the command tail from the program segment prefix.
// The program lives in one 64 KiB segment (CS = DS = ES = SS), so a pointer's
// low 16 bits are its offset there, which is what DOS takes in DX.
#include "platform/platform.h"

#include <string.h>

// The entry: DOS starts a .COM program at offset 0x100 with CS = DS = ES =
// SS and the stack at the top of the segment. Before anything else, in
// code that an 8086 runs, the start-up makes sure of what the rest needs:
// a 386 or later, and the whole 64 KiB segment. FLAGS bits 12 to 15 stay
// set on an 8086 or 80186 whatever POPF gives them, and stay clear on a
// 286 in real mode; on a 386 or later bits 12 to 14 take what POPF gives
// (a virtual 8086 monitor may keep the I/O privilege bits, 12 and 13, but
// not the nested task bit, 14). The word at offset 2 of the program
// segment prefix is the segment just past the memory DOS gave the program.
// Then the code the compiler makes for -m16, which addresses through ESP,
// gets the upper half of ESP cleared; .bss is zeroed since DOS loads only
// the image; main's exit status becomes the process's (function 4Ch).
asm(R"(
        .pushsection .text.start,"ax",@progbits
        .globl _start, dos_start_386, dos_critical_error
        .code16
_start:
        cld
        pushf
        popw %bx
        movw %bx, %ax
        andw $0x0fff, %ax
        pushw %ax
        popf
        pushf
        popw %ax
        andw $0xf000, %ax
        cmpw $0xf000, %ax
        je .Lneeds_386
        movw %bx, %ax
        orw $0xf000, %ax
        pushw %ax
        popf
        pushf
        popw %ax
        pushw %bx
        popf
        testw $0xf000, %ax
        jz .Lneeds_386
        movw 2, %ax
        movw %cs, %bx
        subw %bx, %ax
        cmpw $0x1000, %ax
        jb .Lneeds_memory
dos_start_386:
        cli
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movzwl %sp, %esp
        sti
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        pushl $0
        pushl $0
        calll main
        movb $0x4c, %ah
        int $0x21
.Lneeds_386:
        movw $.Lcpu_text, %dx
        movw $.Lcpu_text_end - .Lcpu_text, %cx
        jmp .Lrefuse
.Lneeds_memory:
        movw $.Lmemory_text, %dx
        movw $.Lmemory_text_end - .Lmemory_text, %cx
.Lrefuse:
        movw $2, %bx
        movb $0x40, %ah
        int $0x21
        movw $0x4c01, %ax
        int $0x21
.Lcpu_text:
        .ascii "hdrscan: needs a 386 or later\r\n"
.Lcpu_text_end:
.Lmemory_text:
        .ascii "hdrscan: needs 64 KiB of memory\r\n"
.Lmemory_text_end:

# The critical error handler (INT 24h), which DOS calls on a drive that is
# not ready, a write-protected disk and the like: it answers Fail (3), so
# the call in progress fails with error 83 and the run reports it, in place
# of DOS's Abort, Retry, Fail prompt. The error code DOS gives in DI is kept
# for the report. DOS puts the previous handler back when the program ends.
dos_critical_error:
        movw %di, %cs:dos_critical_code
        movb $3, %al
        iret
        .code16gcc
        .popsection
)");

// The start-up's critical error handler, as bytes of code whose address
// goes to DOS, and the error code it kept from the last critical error
// (dos_no_critical_error when none came since the last call).
extern "C" const unsigned char dos_critical_error[];
extern "C" {
volatile unsigned short dos_critical_code;
}

namespace {

// Passes code (0 for success) out through error, and tells whether the
// call succeeded: the shape of every file call's result.
bool outcome_of(int code, int* error)
{
    *error = code;
    return code == 0;
}

typedef unsigned short u16;

const u16 dos_no_critical_error = 0xffff;

// DOS's find data area, which Find First fills and Find Next continues
// from: 21 bytes of search state, then the entry's attribute, time (2
// bytes), date (2), size (4) and name (13), a zero-terminated 8.3 name.
enum { find_attribute = 21, find_name = 30, find_name_size = 13, find_area_size = 43 };
static_assert(sizeof(plat_dir {}.find_area) == find_area_size, "DOS's find data area is 43 bytes");

enum {
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_directory = 0x10,
    error_file_not_found = 2,
    error_access_denied = 5,
    error_no_more_files = 18,
    // What a write that stops short means: the disk is full.
    error_disk_full = 39,
    // A call whose critical error the handler answered with Fail.
    error_failed_critical = 83,
    // The error codes from 19 on stand for the critical errors from 0 on.
    error_first_critical = 19,
};

// The command tail as zero-terminated words, and the vector of them.
char argument_text[128];
char* argument_vector[64];

// Calls INT 21h with ax, bx, cx and dx; returns the carry flag (1 on
// failure) and the resulting ax in *result and cx in *cx_out. A failure
// after a critical error that the handler failed gives the critical
// error's own code (a drive not ready, a write-protected disk) in place
// of 83, which tells only that it failed.
int int21(u16 ax, u16 bx, u16 cx, const void* dx, u16* result, u16* cx_out)
{
    u16 out_ax;
    u16 out_cx;
    bool carry;
    dos_critical_code = dos_no_critical_error;
    asm volatile("int $0x21"
                 : "=a"(out_ax), "=c"(out_cx), "=@ccc"(carry)
                 : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
                 : "memory");
    u16 critical = dos_critical_code;
    if (carry && out_ax == error_failed_critical && critical != dos_no_critical_error)
        out_ax = static_cast<u16>(error_first_critical + (critical & 0xff));
    *result = out_ax;
    if (cx_out)
        *cx_out = out_cx;
    return carry;
}

// Makes d's find area the Disk Transfer Area, as the next Find call needs.
void set_transfer_area(plat_dir* d)
{
    u16 ignored;
    int21(0x1a00, 0, 0, d->find_area, &ignored, nullptr);
}

// The full, canonical name of name (function 60h) into out (128 bytes):
// the name DOS gives, or empty when DOS cannot tell it.
void true_name(const char* name, char* out)
{
    u16 ax;
    bool carry;
    asm volatile("int $0x21" : "=a"(ax), "=@ccc"(carry) : "a"(u16 {0x6000}), "S"(name), "D"(out) : "memory");
    if (carry)
        out[0] = 0;
}

// The device information of handle (IOCTL function 4400h): bit 7 for a
// device rather than a file on a disk, bit 1 for the console's output.
// Returns 0 when DOS does not tell.
u16 device_info(u16 handle)
{
    u16 ax;
    u16 dx;
    bool carry;
    asm volatile("int $0x21"
                 : "=a"(ax), "=d"(dx), "=@ccc"(carry)
                 : "a"(u16 {0x4400}), "b"(handle)
                 : "memory");
    return carry ? 0 : dx;
}

// Tells whether handle is a device rather than a file on a disk. Returns 1
// or 0.
int is_device(u16 handle)
{
    return (device_info(handle) & 0x80) != 0;
}

}  // namespace

void plat_startup(plat_std* std, int* argc, char*** argv)
{
    // The command tail: its length at offset 0x80 of the program segment
    // prefix, its text from 0x81. Words are separated by blanks and tabs;
    // a word in double quotes keeps its blanks and loses its quotes.
    // The prefix starts at offset 0 of the segment; the address comes from
    // asm, since no C++ pointer may point there.
    const unsigned char* psp;
    asm("xorl %0, %0" : "=r"(psp));
    size_t length = psp[0x80];
    if (length > 126)
        length = 126;
    const char* tail = reinterpret_cast<const char*>(psp + 0x81);
    size_t used = 0;
    int count = 0;
    argument_vector[count++] = argument_text + used;
    argument_text[used++] = 0;
    size_t i = 0;
    for (;;) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t'))
            ++i;
        if (i >= length || tail[i] == '\r' || count == 63)
            break;
        argument_vector[count++] = argument_text + used;
        int quoted = 0;
        while (i < length && tail[i] != '\r' && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
            if (tail[i] == '"')
                quoted = !quoted;
            else
                argument_text[used++] = tail[i];
            ++i;
        }
        argument_text[used++] = 0;
    }
    argument_vector[count] = nullptr;
    *argc = count;
    *argv = argument_vector;
    // A drive that is not ready or a write-protected disk becomes a failed
    // call, which the run reports, rather than a prompt.
    u16 ignored;
    int21(0x2524, 0, 0, dos_critical_error, &ignored, nullptr);
    std->out = 1;
    std->err = 2;
    std->out_error = 0;
    // ANSI.SYS obeys escape sequences written to the console device.
    std->out_terminal = (device_info(1) & 0x82) == 0x82;
}

#if defined(HDRSCAN_CHECKED)
void plat_check_failed(const char* what)
{
    const char head[] = "hdrscan: check failed: ";
    int ignored = 0;
    plat_write(2, head, sizeof head - 1, &ignored);
    plat_write(2, what, strlen(what), &ignored);
    plat_write(2, plat_message_end, sizeof plat_message_end - 1, &ignored);
    asm volatile("movw $0x4c03, %%ax\n\tint $0x21" : : : "ax");
    __builtin_unreachable();
}
#endif

const char* plat_error_text(int error, char* scratch, size_t size)
{
    static const struct {
        int code;
        const char* text;
    } texts[] = {
        {1, "Invalid function"},
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many open files"},
        {5, "Access denied"},
        {6, "Invalid handle"},
        {8, "Insufficient memory"},
        {12, "Invalid access code"},
        {15, "Invalid drive"},
        {18, "No more files"},
        {19, "Disk write-protected"},
        {20, "Unknown unit"},
        {21, "Drive not ready"},
        {22, "Unknown command"},
        {23, "Data error (CRC)"},
        {24, "Bad request structure length"},
        {25, "Seek error"},
        {26, "Unknown media type"},
        {27, "Sector not found"},
        {28, "Printer out of paper"},
        {29, "Write fault"},
        {30, "Read fault"},
        {31, "General failure"},
        {32, "Sharing violation"},
        {33, "Lock violation"},
        {34, "Invalid disk change"},
        {39, "Insufficient disk space"},
        {83, "Fail on INT 24"},
    };
    (void)scratch;
    (void)size;
    for (const auto& t : texts) {
        if (t.code == error)
            return t.text;
    }
    return nullptr;
}

bool plat_open_read(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    *handle = plat_no_handle;
    *info = plat_file_info {};
    u16 result;
    if (int21(0x3d00, 0, 0, name, &result, nullptr)) {
        // DOS opens no directory; one that the search found is told apart
        // by its attribute, and read as an empty source.
        u16 code = result;
        u16 attribute;
        if (code == error_access_denied && !int21(0x4300, 0, 0, name, &result, &attribute) &&
            (attribute & attr_directory)) {
            info->is_directory = true;
            return outcome_of(0, error);
        }
        return outcome_of(code, error);
    }
    true_name(name, info->full_name);
    *handle = result;
    return outcome_of(0, error);
}

bool plat_create(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    *handle = plat_no_handle;
    *info = plat_file_info {};
    u16 result;
    if (int21(0x3c00, 0, 0, name, &result, nullptr))
        return outcome_of(result, error);
    info->is_regular = !is_device(result);
    true_name(name, info->full_name);
    *handle = result;
    return outcome_of(0, error);
}

bool plat_read(plat_handle handle, void* buffer, size_t size, size_t* got, int* error)
{
    u16 want = size > 0xfff0 ? 0xfff0 : static_cast<u16>(size);
    u16 result;
    *got = 0;
    if (int21(0x3f00, static_cast<u16>(handle), want, buffer, &result, nullptr))
        return outcome_of(result, error);
    *got = result;
    return outcome_of(0, error);
}

bool plat_write(plat_handle handle, const void* buffer, size_t size, int* error)
{
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        u16 want = size > 0xfff0 ? 0xfff0 : static_cast<u16>(size);
        u16 result;
        if (int21(0x4000, static_cast<u16>(handle), want, bytes, &result, nullptr))
            return outcome_of(result, error);
        if (result < want)
            return outcome_of(error_disk_full, error);
        bytes += result;
        size -= result;
    }
    return outcome_of(0, error);
}

bool plat_close(plat_handle handle, int* error)
{
    u16 result;
    return outcome_of(
        int21(0x3e00, static_cast<u16>(handle), 0, nullptr, &result, nullptr) ? result : 0, error);
}

plat_discard_result plat_discard(plat_handle handle, const char* name, const plat_file_info* info)
{
    plat_discard_result outcome = plat_left_alone;
    u16 result;
    if (handle != plat_no_handle) {
        // Back to the start, then a write of no bytes, which DOS takes as
        // "end the file here".
        u16 h = static_cast<u16>(handle);
        if (info->is_regular && !int21(0x4200, h, 0, nullptr, &result, nullptr) &&
            !int21(0x4000, h, 0, nullptr, &result, nullptr))
            outcome = plat_emptied;
        int21(0x3e00, h, 0, nullptr, &result, nullptr);
    }
    // DOS has no links: the name is the file, as long as TRUENAME still
    // gives the name the file was created under.
    char full[sizeof info->full_name];
    true_name(name, full);
    if (info->is_regular && info->full_name[0] && strcmp(full, info->full_name) == 0 &&
        !int21(0x4100, 0, 0, name, &result, nullptr))
        outcome = plat_removed;
    return outcome;
}

bool plat_same_file(plat_handle a, const plat_file_info* a_info, plat_handle b, const plat_file_info* b_info)
{
    return a != plat_no_handle && b != plat_no_handle && a_info->full_name[0] &&
        strcmp(a_info->full_name, b_info->full_name) == 0;
}

bool plat_dir_open(plat_dir* d, int* error)
{
    *d = plat_dir {};
    *error = 0;
    set_transfer_area(d);
    // Every entry, hidden and system ones and directories too, so that the
    // search can apply its own rules to them.
    u16 result;
    if (int21(0x4e00, 0, attr_hidden | attr_system | attr_directory, "*.*", &result, nullptr)) {
        if (result != error_no_more_files && result != error_file_not_found)
            *error = result;
        return *error == 0;
    }
    // Find First gives the first entry already, which waits in the find
    // area until plat_dir_next asks for it.
    d->open = true;
    d->first_waiting = true;
    return true;
}

bool plat_dir_next(plat_dir* d, plat_entry* entry, int* error)
{
    *error = 0;
    if (!d->open)
        return false;
    for (;;) {
        if (d->first_waiting) {
            d->first_waiting = false;
        } else {
            // The transfer area is set before every Find call, whatever used
            // it since the last one.
            set_transfer_area(d);
            u16 result;
            if (int21(0x4f00, 0, 0, nullptr, &result, nullptr)) {
                d->open = false;
                if (result != error_no_more_files)
                    *error = result;
                return false;
            }
        }
        const char* name = reinterpret_cast<const char*>(d->find_area + find_name);
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        size_t n = 0;
        while (n < find_name_size - 1 && name[n])
            ++n;
        memcpy(entry->name, name, n);
        entry->name[n] = 0;
        entry->length = n;
        unsigned char attribute = d->find_area[find_attribute];
        entry->hidden = (attribute & (attr_hidden | attr_system)) != 0;
        entry->kind = (attribute & attr_directory) ? plat_kind_directory : plat_kind_file;
        entry->error = 0;
        return true;
    }
}

plat_kind plat_entry_kind(plat_dir* d, plat_entry* entry)
{
    (void)d;
    // A file named like a device (NUL.C, CON.C, COM1.C, as a folder shared
    // with another system may hold them) opens the device, whatever the
    // extension: reading NUL never ends and CON waits for the keyboard.
    // The listing cannot tell, so the name is opened and asked.
    if (entry->kind == plat_kind_file) {
        u16 handle;
        if (!int21(0x3d00, 0, 0, entry->name, &handle, nullptr)) {
            if (is_device(handle))
                entry->kind = plat_kind_other;
            int21(0x3e00, handle, 0, nullptr, &handle, nullptr);
        }
    }
    return entry->kind;
}

void plat_dir_close(plat_dir* d)
{
    // DOS keeps nothing open for a search.
    d->open = false;
}
