// The platform layer over POSIX: the directory search over opendir/readdir,
// text-mode streams over plain descriptors with buffers of our own.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The vector path can be switched off (HDRSCAN_SCALAR), so the tests hold
// the plain code that other machines run to the same results.
#if defined(__SSE2__) && !defined(HDRSCAN_SCALAR)
#define HDRSCAN_SSE2 1
#include <emmintrin.h>
#endif

text_stream console_stream;

namespace {

const unsigned char lf = 10;
const unsigned char cr = 13;
const unsigned char ctrl_z = 26;

// ---------------------------------------------------------------------------
// Directory search.

find_record* transfer_record;

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Matches one field (base or extension) of a name against the same field of
// a pattern; the lengths are given because fields are not zero-terminated.
int match_field(const char* pattern, size_t pattern_len, const char* name, size_t name_len)
{
    size_t j = 0;
    for (size_t i = 0; i < pattern_len; ++i) {
        char p = pattern[i];
        if (p == '*')
            return 1;
        if (p == '?') {
            // DOS pads a field with blanks, and '?' matches a blank too.
            if (j < name_len)
                ++j;
            continue;
        }
        if (j == name_len || fold(p) != fold(name[j]))
            return 0;
        ++j;
    }
    return j == name_len;
}

// Closes the directory of a search that is over, so none stays open.
void end_search(find_record* r)
{
    if (r->dir) {
        closedir(static_cast<DIR*>(r->dir));
        r->dir = nullptr;
    }
}

// The entries of one listing kept for the search announced by find_expect.
// Listing a big directory costs the kernel far more than matching its names,
// and the driver lists the same directory once per source extension.
enum { keep_none, keep_armed, keep_gathering, keep_complete };

struct kept_listing {
    int state;           // keep_armed: the next find_first gathers; keep_complete: entries are whole
    unsigned attr_mask;  // the announced search's attribute mask
    char pattern[80];    // the announced search's pattern
    size_t used;         // bytes of entries in use
    unsigned char entries[find_keep_size];  // per entry: attribute byte, name, zero
};

kept_listing kept;

// The type an entry stands for once links are followed: DT_REG, DT_DIR, or
// anything else for entries that are never yielded.
unsigned char entry_type(DIR* dir, const struct dirent* entry)
{
    unsigned char type = entry->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st;
        // A dangling or looping link cannot be opened: like a system file,
        // it is not yielded.
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0)
            return DT_UNKNOWN;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    return type;
}

// Tells whether an entry of type is yielded under attr_mask, and with which
// attribute. FIFOs, sockets and devices stand for DOS's system files;
// opening a FIFO would block the run.
int yielded_as(unsigned char type, unsigned attr_mask, unsigned char* attribute)
{
    if (type == DT_REG) {
        *attribute = 0;
        return 1;
    }
    if (type == DT_DIR && (attr_mask & attr_directory)) {
        *attribute = attr_directory;
        return 1;
    }
    return 0;
}

// Adds an entry to the kept listing; one that does not fit spoils it, since
// a listing with gaps cannot stand in for a real one.
void keep_entry(unsigned char attribute, const char* name, size_t length)
{
    if (length + 2 > sizeof kept.entries - kept.used) {
        kept.state = keep_none;
        return;
    }
    kept.entries[kept.used] = attribute;
    memcpy(kept.entries + kept.used + 1, name, length + 1);
    kept.used += length + 2;
}

int next_kept(find_record* r)
{
    if (r->replay_pos >= kept.used) {
        r->replaying = 0;
        return find_no_more;
    }
    const unsigned char* entry = kept.entries + r->replay_pos;
    size_t n = strlen(reinterpret_cast<const char*>(entry + 1));
    r->attribute = entry[0];
    memcpy(r->name, entry + 1, n + 1);
    r->replay_pos += n + 2;
    return find_found;
}

int next_match(find_record* r)
{
    DIR* dir = static_cast<DIR*>(r->dir);
    if (!dir)
        return find_no_more;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            int error = errno;
            end_search(r);
            if (error) {
                if (kept.state == keep_gathering)
                    kept.state = keep_none;
                r->error = error;
                return find_failed;
            }
            if (kept.state == keep_gathering)
                kept.state = keep_complete;
            return find_no_more;
        }
        const char* name = entry->d_name;
        // A leading '.' is this platform's hidden attribute; it also keeps
        // "." and ".." out.
        if (name[0] == '.')
            continue;
        // The name is tested before anything costs a system call, so a big
        // directory with few sources costs one readdir step per entry.
        int wanted = wildcard_match(r->pattern, name);
        int keep = kept.state == keep_gathering && wildcard_match(kept.pattern, name);
        if (!wanted && !keep)
            continue;
        size_t n = strlen(name);
        if (n > plat_name_max)
            continue;
        unsigned char type = entry_type(dir, entry);
        unsigned char attribute;
        if (keep && yielded_as(type, kept.attr_mask, &attribute))
            keep_entry(attribute, name, n);
        if (wanted && yielded_as(type, r->attr_mask, &attribute)) {
            r->attribute = attribute;
            memcpy(r->name, name, n + 1);
            return find_found;
        }
    }
}

// ---------------------------------------------------------------------------
// Text streams.

void init_stream(text_stream* s, int fd)
{
    s->fd = fd;
    s->writing = 0;
    s->error = 0;
    s->ended = 0;
    s->at_end = 0;
    s->device = 0;
    s->inode = 0;
    s->chunk = text_buffer_size;
    s->pos = 0;
    s->len = 0;
    s->is_directory = 0;
    s->size = 0;
    s->consumed = 0;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        s->device = static_cast<unsigned long long>(st.st_dev);
        s->inode = static_cast<unsigned long long>(st.st_ino);
        s->is_directory = S_ISDIR(st.st_mode);
        if (S_ISREG(st.st_mode) && st.st_size > 0)
            s->size = static_cast<unsigned long long>(st.st_size);
    }
}

// Moves the unread bytes from keep_from on to the front of the buffer and
// reads more behind them. Indices into the buffer shift down by keep_from.
// The first Ctrl-Z ends the text wherever it stands (after a dropped CR too),
// so the buffer is cut there and no more is read: the readers never see one.
// Returns 1 when bytes were added, 0 at the end of the text, -1 on a read
// error (errno in s->error).
int fill(text_stream* s, size_t keep_from)
{
    size_t keep = s->len - keep_from;
    if (keep_from > 0 && keep > 0)
        memmove(s->buffer, s->buffer + keep_from, keep);
    s->len = keep;
    s->pos = s->pos >= keep_from ? s->pos - keep_from : 0;
    if (s->at_end)
        return 0;
    size_t room = sizeof s->buffer - keep;
    size_t want = s->chunk < room ? s->chunk : room;
    for (;;) {
        ssize_t got = read(s->fd, s->buffer + keep, want);
        if (got > 0) {
            const void* z = memchr(s->buffer + keep, ctrl_z, static_cast<size_t>(got));
            // A regular file read to the size it had at open needs no
            // further read to learn that it is over.
            s->consumed += static_cast<unsigned long long>(got);
            if (s->size && s->consumed >= s->size)
                s->at_end = 1;
            if (z) {
                s->at_end = 1;
                got = static_cast<const unsigned char*>(z) - (s->buffer + keep);
            }
            s->len += static_cast<size_t>(got);
            return got > 0;
        }
        if (got == 0) {
            s->at_end = 1;
            return 0;
        }
        if (errno != EINTR) {
            s->error = errno;
            return -1;
        }
    }
}

// Marks the text as over; nothing more is delivered from this stream.
size_t end_text(text_stream* s, char* piece)
{
    s->ended = 1;
    s->pos = s->len;
    piece[0] = 0;
    return 0;
}

// Index of the first LF or CR in [from, to); to when there is none.
size_t find_line_event(const unsigned char* b, size_t from, size_t to)
{
    size_t i = from;
#if defined(HDRSCAN_SSE2)
    const __m128i v_lf = _mm_set1_epi8(static_cast<char>(lf));
    const __m128i v_cr = _mm_set1_epi8(static_cast<char>(cr));
    while (i + 16 <= to) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, v_lf), _mm_cmpeq_epi8(v, v_cr));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    for (; i < to; ++i) {
        if (b[i] == lf || b[i] == cr)
            return i;
    }
    return to;
}

// Makes sure a byte stands at s->pos, reading more when the buffer is used
// up. Returns 1 when one does, 0 at the end of the text (then s->ended is
// set), -1 on a read error.
int next_byte_ready(text_stream* s)
{
    if (s->pos < s->len)
        return 1;
    int got = fill(s, s->pos);
    if (got == 0)
        s->ended = 1;
    return got;
}

// The exact reading of one piece from s->pos, which must be where a piece
// starts (not right after a dropped CR). Plain bytes are copied a run at a
// time; LF and CR are taken one by one.
size_t read_piece_exact(text_stream* s, char* piece, size_t limit)
{
    size_t n = 0;
    while (n < limit) {
        int ready = next_byte_ready(s);
        if (ready < 0)
            return end_text(s, piece);
        if (ready == 0)
            break;
        size_t span = s->len - s->pos < limit - n ? s->len - s->pos : limit - n;
        size_t stop = find_line_event(s->buffer, s->pos, s->pos + span);
        memcpy(piece + n, s->buffer + s->pos, stop - s->pos);
        n += stop - s->pos;
        s->pos = stop;
        if (n == limit || s->pos == s->len)
            continue;
        unsigned char c = s->buffer[s->pos++];
        if (c == cr) {
            // The byte after a dropped CR may still be in the file.
            ready = next_byte_ready(s);
            if (ready < 0)
                return end_text(s, piece);
            if (ready == 0)
                break;
            c = s->buffer[s->pos++];
        }
        piece[n++] = static_cast<char>(c);
        if (c == lf)
            break;
    }
    piece[n] = 0;
    return n;
}

// The start of the piece that holds the byte at t, or for t == the end of
// the buffered bytes, of the piece still in progress there. anchor must be
// a piece start at or before t. Every LF ends a piece, and a line shorter
// than limit is never cut, so only a long line needs its delivered bytes
// counted, a run between two CRs at a time.
size_t piece_start_of(const unsigned char* b, size_t anchor, size_t t, size_t limit)
{
    // Most often t is the first byte of a line, and an LF just ended a piece.
    if (t > anchor && b[t - 1] == lf)
        return t;
    const void* line_end = memrchr(b + anchor, lf, t - anchor);
    size_t from =
        line_end ? static_cast<size_t>(static_cast<const unsigned char*>(line_end) - b) + 1 : anchor;
    if (t - from < limit)
        return from;
    size_t start = from;
    size_t held = 0;
    size_t pos = from;
    for (;;) {
        const void* found = memchr(b + pos, cr, t - pos);
        size_t stop = found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - b) : t;
        held += stop - pos;
        if (held >= limit) {
            held %= limit;
            start = stop - held;
        }
        // At t, or at a CR whose delivered byte is t or not yet read: either
        // way it belongs to the piece that started at start.
        if (stop + 1 >= t)
            return start;
        pos = stop + 2;
        if (++held == limit) {
            held = 0;
            start = pos;
        }
    }
}

// What the bytes after a key in the buffer say about a word there.
enum { word_absent, word_maybe, word_present };

// A word of up to 8 bytes packed for comparing it with 8 buffer bytes at
// once: the bytes as they must stand once the case bit of each letter is
// forced on, and which bits take part.
struct word_probe {
    char word[9];   // the word the probe was made for, zero-terminated; empty for none
    uint64_t want;  // the word's bytes, letters in lower case
    uint64_t fold;  // 0x20 in each letter's byte
    uint64_t mask;  // 0xff in each byte of the word
};

word_probe probe;

// Makes probe fit word (1 + count bytes) unless it already does. A word
// longer than 8 bytes gets none (mask 0); word_at then compares bytewise.
void set_probe(const char* word, size_t count)
{
    if (count >= 8) {
        probe.word[0] = 0;
        probe.mask = 0;
        return;
    }
    // Compared by its bytes, terminator included, not by where it stands.
    if (memcmp(probe.word, word, count + 2) == 0)
        return;
    probe.want = 0;
    probe.fold = 0;
    probe.mask = 0;
    for (size_t i = 0; i <= count; ++i) {
        unsigned shift = static_cast<unsigned>(8 * i);
        probe.want |= static_cast<uint64_t>(static_cast<unsigned char>(word[i])) << shift;
        probe.mask |= static_cast<uint64_t>(0xff) << shift;
        if (i > 0)
            probe.fold |= static_cast<uint64_t>(0x20) << shift;
    }
    memcpy(probe.word, word, count + 2);
}

// Tells whether the bytes from at on in the buffer (valid up to len) are
// the delivered letters of a word. A byte that differs in more than case
// makes it word_absent at once; a CR (a dropped byte) or the end of the
// buffer first makes it word_maybe, for the exact reader to decide.
int word_at(const unsigned char* b, size_t at, size_t len, const char* letters, size_t count)
{
    // Blanks and tabs may stand before the letters ("# include"); that form
    // is rare, so the exact reader decides it.
    if (at < len && (b[at] == ' ' || b[at] == '\t'))
        return word_maybe;
    // The key stands at at - 1; with 8 bytes from there in the buffer, one
    // comparison decides. A CR never passes it, since a CR with the case
    // bit on is no letter; so a failed comparison is a clear no unless a
    // CR is among the letters.
    if (probe.mask && at + 7 <= len) {
        uint64_t x;
        memcpy(&x, b + at - 1, sizeof x);
        if (((x | probe.fold) & probe.mask) == probe.want)
            return word_present;
        // The zero-byte test over x ^ CR: a false hit only ever stands
        // above a true one, so it never says maybe without a CR.
        uint64_t y = (x ^ 0x0d0d0d0d0d0d0d0dull) & probe.mask;
        uint64_t has_cr = (y - 0x0101010101010101ull) & ~y & probe.fold << 2;
        return has_cr ? word_maybe : word_absent;
    }
    for (size_t i = 0; i < count; ++i) {
        if (at + i >= len || b[at + i] == cr)
            return word_maybe;
        if ((b[at + i] | 0x20) != static_cast<unsigned char>(letters[i]))
            return word_absent;
    }
    return word_present;
}

// The common case of a piece holding a word, taken without the exact
// reader: the word's key at at, its letters standing whole in the raw
// bytes up to after, and the bytes from the piece's start (from, found by
// piece_start_of) through the next LF (a CR right before the LF allowed)
// holding no other CR and fitting in one piece. Such bytes are the piece,
// byte for byte but the CR. Returns its length with s->pos moved past it,
// or 0 to leave the case to the exact reader.
size_t whole_line_piece(text_stream* s, size_t from, size_t at, size_t after, char* piece, size_t limit)
{
    const unsigned char* b = s->buffer;
    if (find_line_event(b, from, at) != at)
        return 0;
    size_t bound = from + limit < s->len ? from + limit : s->len;
    if (after >= bound)
        return 0;
    size_t e = find_line_event(b, after, bound);
    size_t next;
    if (e < bound && b[e] == lf)
        next = e + 1;
    else if (e < bound && b[e] == cr && e + 1 < s->len && b[e + 1] == lf)
        next = e + 2;
    else
        return 0;
    size_t n = e - from;
    memcpy(piece, b + from, n);
    piece[n++] = static_cast<char>(lf);
    piece[n] = 0;
    s->pos = next;
    return n;
}

// Tells whether the piece (length bytes) holds key, any blanks and tabs,
// and the letters in either case. Forcing the case bit on matches exactly
// the two cases of a letter and nothing else.
int holds_word(const char* piece, size_t length, unsigned char key, const char* letters, size_t count)
{
    const char* end = piece + length;
    for (const char* p = piece;; ++p) {
        p = static_cast<const char*>(memchr(p, key, static_cast<size_t>(end - p)));
        if (!p)
            return 0;
        const char* q = p + 1;
        while (q < end && (*q == ' ' || *q == '\t'))
            ++q;
        size_t i = 0;
        while (i < count && q + i < end && (q[i] | 0x20) == letters[i])
            ++i;
        if (i == count)
            return 1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// Finds the length of a zero-terminated string and its last '.' in one
// pass; names are short, so a plain loop beats two library calls.
size_t split_at_last_dot(const char* text, size_t* dot)
{
    size_t n = 0;
    *dot = static_cast<size_t>(-1);
    for (; text[n]; ++n) {
        if (text[n] == '.')
            *dot = n;
    }
    return n;
}

}  // namespace

int wildcard_match(const char* pattern, const char* name)
{
    size_t pattern_dot;
    size_t name_dot;
    size_t pattern_len = split_at_last_dot(pattern, &pattern_dot);
    size_t name_len = split_at_last_dot(name, &name_dot);
    size_t pattern_base = pattern_dot < pattern_len ? pattern_dot : pattern_len;
    size_t name_base = name_dot < name_len ? name_dot : name_len;
    size_t pattern_ext = pattern_dot < pattern_len ? pattern_dot + 1 : pattern_len;
    size_t name_ext = name_dot < name_len ? name_dot + 1 : name_len;
    // The extension is the short field that tells sources apart, so it
    // is tried first.
    return match_field(
               pattern + pattern_ext, pattern_len - pattern_ext, name + name_ext, name_len - name_ext) &&
        match_field(pattern, pattern_base, name, name_base);
}

void find_set_transfer(find_record* record)
{
    transfer_record = record;
}

int find_first(const char* spec, unsigned attr_mask)
{
    find_record* r = transfer_record;
    end_search(r);
    r->replaying = 0;
    r->error = 0;
    // A listing still gathering was abandoned before its end and has missed
    // entries; only a complete one may answer.
    int announced = kept.state;
    kept.state = keep_none;
    size_t n = strlen(spec);
    if (n >= sizeof r->pattern)
        return find_no_more;
    memcpy(r->pattern, spec, n + 1);
    r->attr_mask = attr_mask;
    if (announced == keep_complete && attr_mask == kept.attr_mask && strcmp(spec, kept.pattern) == 0) {
        r->replaying = 1;
        r->replay_pos = 0;
        return next_kept(r);
    }
    DIR* dir = opendir(".");
    if (!dir) {
        r->error = errno;
        return find_failed;
    }
    r->dir = dir;
    if (announced == keep_armed) {
        kept.state = keep_gathering;
        kept.used = 0;
    }
    return next_match(r);
}

int find_next(void)
{
    find_record* r = transfer_record;
    return r->replaying ? next_kept(r) : next_match(r);
}

void find_expect(const char* spec, unsigned attr_mask)
{
    size_t n = strlen(spec);
    if (n >= sizeof kept.pattern) {
        kept.state = keep_none;
        return;
    }
    memcpy(kept.pattern, spec, n + 1);
    kept.attr_mask = attr_mask;
    kept.state = keep_armed;
}

void platform_startup(void)
{
    // With a closed pipe on standard output the run goes on and the failed
    // console is reported at its end, so the list file is still complete.
    signal(SIGPIPE, SIG_IGN);
    int stdout_closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor, which is this one.
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
                break;
            if (fd == 1)
                stdout_closed = 1;
        }
    }
    init_stream(&console_stream, stdout_closed ? -1 : 1);
    console_stream.writing = 1;
    if (stdout_closed)
        console_stream.error = EBADF;
}

int text_open_write(text_stream* s, const char* name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    init_stream(s, fd);
    s->writing = 1;
    if (fd < 0) {
        s->error = errno;
        return 0;
    }
    return 1;
}

int text_open_read(text_stream* s, const char* name)
{
    // O_NONBLOCK keeps a FIFO put in a source's place from blocking the run;
    // it changes nothing for regular files.
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    init_stream(s, fd);
    if (fd < 0) {
        s->error = errno;
        return text_open_failed;
    }
    if (s->is_directory) {
        close(fd);
        s->fd = -1;
        s->ended = 1;
        return text_is_directory;
    }
    return text_opened;
}

void text_adopt_read(text_stream* s, int fd)
{
    init_stream(s, fd);
}

size_t text_read_piece(text_stream* s, char* piece, size_t size)
{
    if (s->ended || s->fd < 0)
        return end_text(s, piece);
    return read_piece_exact(s, piece, size - 1);
}

size_t text_read_piece_holding(text_stream* s, char* piece, size_t size, const char* word)
{
    if (s->ended || s->fd < 0)
        return end_text(s, piece);
    const size_t limit = size - 1;
    const unsigned char key = static_cast<unsigned char>(word[0]);
    const char* letters = word + 1;
    const size_t letter_count = strlen(letters);
    set_probe(word, letter_count);
    // Pieces without the word are never copied: one pass finds the next
    // key, the bytes behind it are compared with the word at once, a whole
    // include line is taken as it stands, and only what is left (long
    // lines, CRs inside, a line cut by the buffer's end) goes through the
    // exact reader, from the piece start found from the nearest line start.
    size_t anchor = s->pos;  // a piece start; nothing before it is needed again
    size_t scan = s->pos;    // where the search for key goes on
    for (;;) {
        const void* hit = memchr(s->buffer + scan, key, s->len - scan);
        if (hit) {
            size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - s->buffer);
            scan = at + 1;
            int found = word_at(s->buffer, at + 1, s->len, letters, letter_count);
            if (found == word_absent)
                continue;
            size_t start = piece_start_of(s->buffer, anchor, at, limit);
            if (found == word_present) {
                size_t n = whole_line_piece(s, start, at, at + 1 + letter_count, piece, limit);
                if (n)
                    return n;
            }
            s->pos = start;
            size_t n = read_piece_exact(s, piece, limit);
            if (n == 0)
                return 0;
            if (holds_word(piece, n, key, letters, letter_count))
                return n;
            // The piece ends inside the word, or a CR among its letters
            // was one that stays (right after a dropped CR); either way the
            // search goes on after this piece.
            if (s->ended)
                return end_text(s, piece);
            anchor = s->pos;
            scan = s->pos;
            continue;
        }
        // Only the piece in progress at the end is kept across the refill.
        anchor = piece_start_of(s->buffer, anchor, s->len, limit);
        scan = s->len;
        int got = fill(s, anchor);
        scan -= anchor;
        anchor = 0;
        if (got <= 0)
            return end_text(s, piece);
    }
}

void text_write(text_stream* s, const char* text)
{
    text_write_bytes(s, text, strlen(text));
}

void text_write_bytes(text_stream* s, const char* bytes, size_t length)
{
    if (s->fd < 0 || s->error)
        return;
    // Writes use only the front of the buffer: output comes in small
    // pieces, and a buffer that is never touched past that keeps the
    // memory of a run the same whatever its sources hold.
    const size_t capacity = text_write_size;
    if (length <= capacity - s->len && !memchr(bytes, '\n', length)) {
        memcpy(s->buffer + s->len, bytes, length);
        s->len += length;
        return;
    }
    const char* end = bytes + length;
    while (bytes < end) {
        // Room for a CR LF pair is always made first, so a line end never
        // splits across two writes.
        if (capacity - s->len < 2 && !text_flush(s))
            return;
        const char* stop = static_cast<const char*>(memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
        size_t n = static_cast<size_t>((stop ? stop : end) - bytes);
        if (n == 0) {
            s->buffer[s->len++] = cr;
            s->buffer[s->len++] = lf;
            ++bytes;
            continue;
        }
        if (n > capacity - s->len)
            n = capacity - s->len;
        memcpy(s->buffer + s->len, bytes, n);
        s->len += n;
        bytes += n;
    }
}

void text_write_plain(text_stream* s, const char* bytes, size_t length)
{
    if (s->fd >= 0 && !s->error && length <= text_write_size - s->len) {
        memcpy(s->buffer + s->len, bytes, length);
        s->len += length;
        return;
    }
    text_write_bytes(s, bytes, length);
}

int text_flush(text_stream* s)
{
    if (s->fd < 0 || s->error) {
        s->len = 0;
        return s->error == 0;
    }
    size_t done = 0;
    while (done < s->len) {
        ssize_t put = write(s->fd, s->buffer + done, s->len - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            s->error = errno;
            break;
        }
        done += static_cast<size_t>(put);
    }
    s->len = 0;
    return s->error == 0;
}

int text_close(text_stream* s)
{
    if (s->fd < 0)
        return s->error == 0;
    int ok = s->writing ? text_flush(s) : 1;
    if (close(s->fd) != 0 && s->error == 0)
        s->error = errno;
    s->fd = -1;
    return ok && s->error == 0;
}

int text_same_file(const text_stream* a, const text_stream* b)
{
    return a->fd >= 0 && b->fd >= 0 && a->device == b->device && a->inode == b->inode;
}

void report_failure(const char* name, int error)
{
    text_flush(&console_stream);
    char message[plat_path_max + 256];
    size_t n = 0;
    const char* parts[] = {"hdrscan: ", name, ": ", strerror(error)};
    for (const char* part : parts) {
        size_t len = strlen(part);
        if (len > sizeof message - 1 - n)
            len = sizeof message - 1 - n;
        memcpy(message + n, part, len);
        n += len;
    }
    message[n++] = '\n';
    while (write(2, message, n) < 0 && errno == EINTR) { }
}
