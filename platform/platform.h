// The platform layer: the few system calls hdrscan makes, behind free
// functions over plain structs. Everything above this header is the same on
// every system; one source file per system implements it, and the build
// picks the file. A platform file does the system's calls: what a listing
// under way or an open file's identity needs from one call to the next
// lives in a struct that the caller owns. Windows alone keeps something of
// its own, by handle: which streams are consoles, and the UTF-8 character
// a write left unfinished there, since plat_write takes a bare handle.
//
// A call that can fail returns true when it succeeded, and false with the
// system's error code (errno, or GetLastError on Windows) in *error; the
// file calls set *error to 0 when they succeed. A call that answers a
// question returns the answer.
#ifndef HDRSCAN_PLATFORM_H
#define HDRSCAN_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// The longest entry name and the longest path, in bytes of the names the
// layer hands out (UTF-8 on Windows, where a name of 255 UTF-16 units may
// take three bytes each), without the terminating zero.
#if defined(_WIN32)
enum { plat_name_max = 765, plat_path_max = 32767 };
#elif defined(HDRSCAN_DOS)
// DOS gives 8.3 names and takes paths of 127 characters.
enum { plat_name_max = 12, plat_path_max = 127 };
#else
enum { plat_name_max = 255, plat_path_max = 4095 };
#endif

// The sizes of the run's buffers, each in this one place: the header every
// part includes, since what a buffer may take is the system's to afford.
// DOS holds the whole program, its buffers and its stack in one 64 KiB
// segment. The room a buffer keeps beside its size (the reader's carry)
// is told with the rule that needs it.
enum {
#if defined(HDRSCAN_DOS)
    // DOS hands whole sectors straight to the buffer, which lives on the
    // stack. Reads of 12 KiB cost the DOS bench least (0.60 and 0.47 s of
    // emulated time at 50,000 cycles, against 0.61 and 0.55 s for 16 KiB
    // and 0.70 and 0.65 s for 8 KiB): DOSBox charges a read no more than is
    // left of its millisecond, and a read's scan then ends within it.
    plat_read_size = 12288,
    // Each of the two writers' buffers.
    plat_write_size = 512,
    // No room for the names a listing keeps for the next search: one byte
    // holds none, so every search lists the directory.
    plat_keep_size = 1,
#else
    // Reads level off at about 128 KiB: larger ones save no more time, and
    // a run's peak memory stays the same from a 64 MiB source to a 1 GiB one.
    plat_read_size = 131072,
    // A source of nothing but include lines writes about a fifth of what it
    // reads; writes of 128 KiB cost what 256 KiB ones cost there (0.900 and
    // 0.899 s for 1 GiB), and a run's peak memory stays where a 64 MiB
    // source puts it, well under 2 MiB, however much the list holds.
    plat_write_size = 131072,
    // The names a listing keeps for the next search, each its length plus
    // one: the C sources of a directory of some thousand of them.
    plat_keep_size = 256 * 1024,
#endif
// The words an entry's two outputs both take, gathered for one copy
// into each: a few hundred names.
#if defined(HDRSCAN_DOS)
    plat_stage_size = 512,
#else
    plat_stage_size = 4096,
#endif
    // A piece of a line with its zero: DOS's text reads ask for 255 bytes
    // with their zero, so a piece holds at most 254.
    plat_piece_size = 256,
    // The names one entry left out, held for the driver to tell once the
    // entry is complete: up to this many names, of up to this many bytes
    // in all; past either, they are counted.
    plat_notes_max = 32,
    plat_notes_size = 1024,
    // A search pattern with its zero.
    plat_spec_size = 80,
};

// Whether this system's file names ignore letter case. Where they do, the
// include names of a list are lowercased, as DOS gives them; elsewhere a
// lowercased name would name a file that does not exist.
#if defined(_WIN32) || defined(HDRSCAN_DOS)
enum { plat_names_ignore_case = 1 };
#else
enum { plat_names_ignore_case = 0 };
#endif

// Whether this system's consoles take text as UTF-8 (POSIX terminals, and
// Windows, where plat_write decodes it) rather than as a DOS code page, in
// which every byte above 127 is a letter or a line-drawing sign. In UTF-8,
// bytes above 127 can make the C1 controls a terminal obeys.
#if defined(HDRSCAN_DOS)
enum { plat_console_utf8 = 0 };
#else
enum { plat_console_utf8 = 1 };
#endif

// The house's one test of UTF-8, for the consoles that take it and the
// forms shown on them: what a byte that leads a character needs after it.
struct plat_utf8_lead {
    int need;                 // bytes that must follow as the rest of the character; -1: it begins none
    unsigned char low, high;  // the range the first of them must fall in; every later one is 0x80 to 0xbf
};

// What lead needs: none for a byte below 0x80; one to three bytes for the
// lead of a well-formed character, the range of the first keeping out
// overlong forms, surrogates and values past U+10FFFF; -1 for any other.
inline plat_utf8_lead plat_utf8_lead_of(unsigned char lead)
{
    if (lead < 0x80)
        return {0, 0, 0};
    if (lead >= 0xc2 && lead <= 0xdf)
        return {1, 0x80, 0xbf};
    if (lead >= 0xe0 && lead <= 0xef)
        return {2, static_cast<unsigned char>(lead == 0xe0 ? 0xa0 : 0x80),
            static_cast<unsigned char>(lead == 0xed ? 0x9f : 0xbf)};
    if (lead >= 0xf0 && lead <= 0xf4)
        return {3, static_cast<unsigned char>(lead == 0xf0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xf4 ? 0x8f : 0xbf)};
    return {-1, 0, 0};
}

// How a message line ends on this system: CR LF where the system's own text
// ends its lines so (Windows, DOS), as the entries do, so that a log taking
// both streams has one kind of line end; LF elsewhere.
#if defined(_WIN32) || defined(HDRSCAN_DOS)
const char plat_message_end[] = "\r\n";
#else
const char plat_message_end[] = "\n";
#endif

// An open file, console or directory of the system; plat_no_handle for none.
typedef intptr_t plat_handle;
const plat_handle plat_no_handle = -1;

// The core's checked invariants: a write stays within its buffer, a
// reservation within the room it was made from. The tests' builds and the
// sanitizer round define HDRSCAN_CHECKED, and a broken invariant then stops
// the process with a message that names it, so that a write past a buffer
// fails a test even where no sanitizer looks (inside a struct). The release
// build compiles every check away.
#define HDRSCAN_CHECK_TEXT(x) #x
#define HDRSCAN_CHECK_LINE(line) HDRSCAN_CHECK_TEXT(line)
#if defined(HDRSCAN_CHECKED)
#define HDRSCAN_CHECK(x)                                                                                     \
    ((x) ? (void)0 : plat_check_failed(__FILE__ ":" HDRSCAN_CHECK_LINE(__LINE__) ": " #x))
#else
#define HDRSCAN_CHECK(x) ((void)0)
#endif

// Writes "hdrscan: check failed: " and what (zero-terminated) to standard
// error and ends the process abnormally; never returns.
[[noreturn]] void plat_check_failed(const char* what);

// ---------------------------------------------------------------------------
// Start-up and messages.

// The standard streams as the process found them.
struct plat_std {
    plat_handle out;    // standard output; plat_no_handle when it was closed
    plat_handle err;    // standard error; plat_no_handle when it was closed
    int out_error;      // the error a write to a closed standard output gives, else 0
    bool out_terminal;  // standard output is a terminal or console a person reads
};

// Prepares the process and fills std: no file opened later can land on a
// closed standard stream, and a closed pipe turns into a write error rather
// than a signal. *argc and *argv are replaced where the system hands the
// command line over otherwise (as wide text on Windows): the arguments are
// then zero-terminated UTF-8 that live as long as the process.
void plat_startup(plat_std* std, int* argc, char*** argv);

// The system's text for error (a code another function returned),
// zero-terminated: a text of the system's, or one written into scratch
// (size bytes, cut to fit). Null when the system has no text for it.
const char* plat_error_text(int error, char* scratch, size_t size);

// ---------------------------------------------------------------------------
// Files.

// What opening a file tells about it; all zero (plat_file_info {}) where
// the system cannot tell.
struct plat_file_info {
    bool is_directory;  // the name is a directory (nothing is left open then)
    bool is_regular;    // a regular file: not a device, FIFO, socket or directory
    uint64_t size;      // a regular file's size at open; 0 when empty or unknown
#if defined(HDRSCAN_DOS)
    // DOS keeps no identity of a file: its full, canonical name (TRUENAME)
    // stands for it, empty when DOS cannot tell it.
    char full_name[128];
#else
    uint64_t volume, file;  // the file's identity on this system
#endif
};

// Opens name (zero-terminated) for reading. Returns true with *handle open
// and *info filled, or with info->is_directory set and *handle
// plat_no_handle for a directory; false with *error set. Opening never waits on a FIFO. On
// Windows a name like a device's (nul.c, aux.c) names the file itself.
bool plat_open_read(const char* name, plat_handle* handle, plat_file_info* info, int* error);

// Creates name (zero-terminated), or empties an existing file of that name,
// for writing. Returns true with *handle open and *info filled; false with
// *error set. On Windows a device name alone (NUL, CON) opens the device, any other name
// the file itself, and an existing file keeps its hidden and system marks.
bool plat_create(const char* name, plat_handle* handle, plat_file_info* info, int* error);

// Reads up to size bytes into buffer. Returns true with *got the bytes read
// (0 only at the end of the file); false with *error set.
bool plat_read(plat_handle handle, void* buffer, size_t size, size_t* got, int* error);

// Writes the size bytes at buffer, all of them unless it fails. Returns
// true, or false with *error set. On Windows, where handle is a console (standard output
// or standard error where GetConsoleMode succeeds on it, or the list sent
// to the console device CON), the bytes are taken for UTF-8 and shown as
// the characters they encode, so that a name looks the same whatever the
// console's code page: a byte that begins no character shows as U+FFFD,
// and so do the bytes of one that breaks off, all together, also at close.
bool plat_write(plat_handle handle, const void* buffer, size_t size, int* error);

// Closes handle. Returns true, or false with *error set.
bool plat_close(plat_handle handle, int* error);

// What plat_discard did with a file.
enum plat_discard_result {
    plat_left_alone,  // left as it was: not a regular file, or no longer under its name
    plat_emptied,     // emptied but kept: its name is a link to it, or it could not be removed
    plat_removed,     // removed
};

// Takes away a file that plat_create made or emptied under name (zero-
// terminated) and whose writing failed, so that no cut copy of it stays
// behind: closes handle (plat_no_handle when it is closed already), empties
// a regular file through it, and removes the file when name itself, not a
// link, still names it. A device or a FIFO is left alone. Returns plat_left_alone,
// plat_emptied or plat_removed.
plat_discard_result plat_discard(plat_handle handle, const char* name, const plat_file_info* info);

// Tells whether two open files, with the info their opening gave, are one
// file. Never says so for two different files.
bool plat_same_file(plat_handle a, const plat_file_info* a_info, plat_handle b, const plat_file_info* b_info);

// ---------------------------------------------------------------------------
// The current directory, one entry at a time.

// What an entry is once links are followed. plat_kind_broken is a link
// that leads nowhere (dangling, looping, or through a folder that cannot be
// entered): what it is named cannot be opened, which its open tells.
enum plat_kind { plat_kind_unknown, plat_kind_file, plat_kind_directory, plat_kind_broken, plat_kind_other };

// One entry of a listing.
struct plat_entry {
    char name[plat_name_max + 1];  // zero-terminated; never "." or ".."
    size_t length;                 // bytes of name
    bool hidden;                   // the system marks it hidden or system
    plat_kind kind;                // plat_kind_unknown until plat_entry_kind tells
    int error;  // nonzero when the name cannot be handed out whole: name then holds it as near as UTF-8 can
};

// A listing of the current directory, owned by its caller: what the system
// needs between one entry and the next. plat_dir {} holds no listing.
#if defined(_WIN32)
struct plat_dir {
    void* find;          // FindFirstFileExW's handle; null when there is none or it is over
    bool first_waiting;  // first holds the entry that opening found, not handed out yet
    plat_entry first;
};
#elif defined(HDRSCAN_DOS)
struct plat_dir {
    bool open;                    // a listing is under way
    bool first_waiting;           // find_area holds the entry Find First gave, not handed out yet
    unsigned char find_area[43];  // DOS's find data area, which Find Next goes on from
};
#else
struct plat_dir {
    void* stream;  // opendir's DIR; null when there is none or it is over
};
#endif

// Starts a listing of the current directory in d. Returns true, or false
// with *error set.
bool plat_dir_open(plat_dir* d, int* error);

// Fills entry with the next entry of d, in the order the directory holds
// them. Returns true for an entry; false at the end, with *error 0, or
// when the directory cannot be read on, with *error set; d is then closed.
bool plat_dir_next(plat_dir* d, plat_entry* entry, int* error);

// Tells what the entry that plat_dir_next just gave is, following links:
// one of plat_kind_file, plat_kind_directory, plat_kind_broken (a link
// that cannot be followed) and plat_kind_other. May cost a system call
// where the listing did not say.
plat_kind plat_entry_kind(plat_dir* d, plat_entry* entry);

// Ends the listing d early; harmless on one that is over.
void plat_dir_close(plat_dir* d);

#endif
