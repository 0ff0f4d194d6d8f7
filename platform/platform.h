// The platform layer: our stand-ins for the MS-DOS directory search and for
// DOS text-mode streams. Everything above this header is platform-neutral;
// one source file per platform implements it, and the build picks the file.
#ifndef HDRSCAN_PLATFORM_H
#define HDRSCAN_PLATFORM_H

#include <stddef.h>

// The longest entry name and the longest path this platform accepts, in
// characters, without the terminating zero.
enum { plat_name_max = 255, plat_path_max = 4095 };

// Whether this system's file names ignore letter case. Where they do, the
// include names of a list are lowercased, as DOS gives them; where they keep
// it, a lowercased name would name a file that does not exist.
#if defined(_WIN32) || defined(HDRSCAN_DOS)
enum { plat_names_ignore_case = 1 };
#else
enum { plat_names_ignore_case = 0 };
#endif

// ---------------------------------------------------------------------------
// Directory search, in the manner of DOS Find First / Find Next.

// The attribute bit that asks the search to yield subdirectories too.
enum { attr_directory = 0x10 };

// What find_first and find_next return.
enum {
    find_found = 0,    // an entry was found; its name is in the record
    find_no_more = 1,  // no (further) entry matches; the search is over
    find_failed = 2,   // the directory could not be read; errno in record->error
};

// The find data area. The search state belongs to the platform: callers
// read only name and attribute, and leave the rest alone between calls,
// since find_next continues from it.
struct find_record {
    void* dir;                     // the open directory stream; null when no search is active
    int replaying;                 // 1 while the search is answered from a kept listing
    size_t replay_pos;             // next entry of the kept listing while replaying
    int error;                     // errno of the failure behind find_failed, else 0
    unsigned attr_mask;            // the mask the search was started with
    char pattern[80];              // the pattern the search was started with, zero-terminated
    unsigned char attribute;       // attr_directory for a directory, else 0
    char name[plat_name_max + 1];  // the entry's name as it stands on disk, zero-terminated
};

// Makes record the area that the next find_first or find_next fills.
void find_set_transfer(find_record* record);

// Starts a search of the current directory for entries matching spec (at most
// 79 characters, DOS wildcards), abandoning any search under way. Hidden
// (leading '.') and system entries (anything not a file or directory after
// following links) are never yielded; directories only with attr_directory.
// Returns find_found, find_no_more or find_failed.
int find_first(const char* spec, unsigned attr_mask);

// Continues the search of the last find_first; same results. Without an
// active search it returns find_no_more.
int find_next(void);

// Announces that a search for spec (at most 79 characters) with attr_mask
// will follow the one the next find_first starts. That listing keeps the
// entries matching spec, in their order, in a fixed area of find_keep_size
// bytes; if it runs to its end and they fit, the announced find_first is
// answered from them without listing the directory again. In any other case
// that find_first lists the directory as usual. One announcement serves
// one find_first.
void find_expect(const char* spec, unsigned attr_mask);

// Bytes of the area behind find_expect: each kept entry takes its name's
// length plus two.
enum { find_keep_size = 256 * 1024 };

// Tells whether name matches the DOS wildcard pattern: both are split at
// their last '.' into base and extension, each field is matched with '?'
// (one character or none at the field's end) and '*' (the rest of the field),
// ASCII letters without regard to case, fields of any length in full.
// Returns 1 on a match, else 0. Both strings are zero-terminated.
int wildcard_match(const char* pattern, const char* name);

// ---------------------------------------------------------------------------
// Text-mode streams.
//
// Writing turns every LF into CR LF and adds nothing at close. Reading drops
// every CR and delivers the byte after it untested for CR; a Ctrl-Z, also
// one right after a dropped CR, ends the text for good.

enum {
    text_buffer_size = 65536,  // bytes asked for per read call
    text_carry_size = 1024,    // room for the unread start of a piece across a refill
    text_write_size = 8192,    // bytes a writing stream gathers before it writes them out
};

struct text_stream {
    int fd;                            // -1 when not open
    int writing;                       // 1 for a stream open for writing, 0 for reading
    int error;                         // errno of the first failed operation; 0 while all succeeded
    int ended;                         // reading: the text is over (end of file, Ctrl-Z or read error)
    int at_end;                        // reading: no more bytes are to be read into the buffer
    int is_directory;                  // the open file is a directory
    unsigned long long device, inode;  // identity of the open file
    unsigned long long size;           // reading: a regular file's size at open, 0 when unknown
    unsigned long long consumed;       // reading: bytes read from the file so far
    size_t chunk;                      // bytes asked for per read call (tests shrink it)
    size_t pos, len;  // reading: next unread byte and end of valid bytes; writing: len is the fill
    unsigned char buffer[text_buffer_size + text_carry_size];
};

// The console: standard output as a text stream, set up by platform_startup.
extern text_stream console_stream;

// Prepares the process: descriptors 0 to 2 are made safe to reuse (a closed
// one is held by /dev/null so no file we open lands on it; a closed standard
// output marks the console failed), a closed pipe turns into a write error
// instead of a signal, and console_stream is attached to standard output.
void platform_startup(void);

// Creates name, or empties an existing file of that name, for writing.
// Returns 1 when open, 0 when not, with errno in s->error.
int text_open_write(text_stream* s, const char* name);

// What text_open_read returns.
enum {
    text_open_failed = 0,   // not opened; errno in s->error
    text_opened = 1,        // open for reading
    text_is_directory = 2,  // name is a directory; nothing is left open
};

// Opens name for reading as text. Returns text_opened, text_open_failed or
// text_is_directory.
int text_open_read(text_stream* s, const char* name);

// Adopts the already open descriptor fd for reading as text; text_close
// closes it. Used where the bytes do not come from a named file.
void text_adopt_read(text_stream* s, int fd);

// Reads one piece into piece (size bytes, size >= 2): the delivered bytes up
// to and including the next LF, but at most size - 1 of them, zero-terminated.
// Returns the number of bytes stored (a piece may hold zero bytes inside);
// 0 when the text is over or a read failed (then s->error is set, and the
// piece being read is dropped).
size_t text_read_piece(text_stream* s, char* piece, size_t size);

// Like text_read_piece, with the same piece boundaries, but passes over every
// piece that does not hold word and returns the next one that does. word is
// zero-terminated: one byte other than LF, CR, Ctrl-Z, blank and tab, then
// ASCII letters in lower case, which match in either case; any blanks and
// tabs may stand between that first byte and the letters, as in "# include".
size_t text_read_piece_holding(text_stream* s, char* piece, size_t size, const char* word);

// Writes the zero-terminated text, each LF as CR LF. After a failure the
// stream drops further writes and keeps the first errno in s->error.
void text_write(text_stream* s, const char* text);

// Writes length bytes as text_write does, zero bytes included.
void text_write_bytes(text_stream* s, const char* bytes, size_t length);

// Writes length bytes that hold no LF, as they stand; the same as
// text_write_bytes for such bytes, without looking for line ends.
void text_write_plain(text_stream* s, const char* bytes, size_t length);

// Writes out what is buffered. Returns 1 when every write so far reached
// the file, else 0.
int text_flush(text_stream* s);

// Flushes and closes the stream, the console too. Returns 1 when
// every write reached the file and the close succeeded, else 0 with errno in
// s->error. Reading streams return 1 unless a read failed.
int text_close(text_stream* s);

// Tells whether two open streams are the same file. Returns 1 or 0.
int text_same_file(const text_stream* a, const text_stream* b);

// ---------------------------------------------------------------------------
// Messages.

// Writes "hdrscan: NAME: reason" and a line end to standard error, after
// flushing the console so the two appear in order on a terminal. error is
// an errno value.
void report_failure(const char* name, int error);

#endif
