// The include reader: gives only the pieces of a source that hold the
// include directive, passing over the others without copying them.
#include <string.h>

#include "scan/directive.h"
#include "scan/machine.h"
#include "scan/reader.h"

namespace {

const unsigned char lf = 10;
const unsigned char cr = 13;
const unsigned char ctrl_z = 26;

// The start of the piece that holds the byte at t, or for t == the end of
// the buffered bytes, of the piece still in progress there. anchor must be
// a piece start at or before t. Every LF ends a piece, and a line shorter
// than limit is never cut, so only a long line needs its delivered bytes
// counted, a run between two CRs at a time.
size_t piece_start_of(const unsigned char* b, size_t anchor, size_t t, size_t limit)
{
    // Most often t is the first byte of a line, and an LF just ended a piece
    // there, or it is the anchor itself.
    if (t == anchor || b[t - 1] == lf)
        return t;
    const unsigned char* line_end = kernel_last_byte(b + anchor, lf, t - anchor);
    size_t from = line_end ? static_cast<size_t>(line_end - b) + 1 : anchor;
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

// The common case of a piece holding the directive, given in place without
// the exact reader: the '#' at at, the directive standing whole in the raw
// bytes up to after, and the bytes from the piece's start (from, found by
// piece_start_of) through the next LF (a CR right before the LF allowed)
// holding no other CR and fitting in one piece. Such bytes are the piece,
// byte for byte but the line end. Returns true with *piece set and s->pos
// moved past the line, or false to leave the case to the exact reader.
bool whole_line_piece(text_reader* s, size_t from, size_t at, size_t after, size_t limit, text_piece* piece)
{
    const unsigned char* b = s->buffer;
    if (from != at && kernel_next_line_break(b, from, at) != at)
        return false;
    size_t bound = from + limit < s->len ? from + limit : s->len;
    if (after >= bound)
        return false;
    size_t e = kernel_next_line_break(b, after, bound);
    size_t next;
    if (e < bound && b[e] == lf)
        next = e + 1;
    else if (e < bound && b[e] == cr && e + 1 < s->len && b[e + 1] == lf)
        next = e + 2;
    else
        return false;
    piece->bytes = reinterpret_cast<const char*>(b + from);
    piece->length = e - from;
    piece->ends_line = true;
    s->pos = next;
    return true;
}

// What take_exact_piece found.
enum class exact_result {
    piece,      // a piece that holds the directive, in *piece
    over,       // the text is over
    search_on,  // the piece does not hold the directive: the search goes on from s->pos
};

// The exact path: reads the piece that starts at start into buffer (limit
// bytes and more) and gives it when it holds the directive. Kept apart from
// the search loop, which it would otherwise weigh down.
HDRSCAN_NOINLINE exact_result take_exact_piece(
    text_reader* s, size_t start, char* buffer, size_t limit, text_piece* piece)
{
    s->pos = start;
    size_t n = reader_read_exact(s, buffer, limit);
    if (n == 0)
        return exact_result::over;
    if (holds_directive(buffer, n)) {
        piece->bytes = buffer;
        piece->ends_line = buffer[n - 1] == '\n';
        piece->length = n - static_cast<size_t>(piece->ends_line);
        return exact_result::piece;
    }
    // The piece ends inside the directive, or a CR among its letters was
    // one that stays (right after a dropped CR); either way the search goes
    // on after this piece.
    if (s->text_over) {
        reader_end_text(s, buffer);
        return exact_result::over;
    }
    return exact_result::search_on;
}

// Refills the buffer once the search has passed every buffered byte,
// keeping only the piece in progress at the end, which starts at or after
// *anchor. Then *anchor is that piece's start and *scan the first byte not
// yet searched. Returns true when there is more to search, false when the
// text is over or a read failed.
HDRSCAN_NOINLINE bool refill(text_reader* s, size_t* anchor, size_t* scan, size_t limit)
{
    // The search found no Ctrl-Z in what it passed.
    s->clean = s->len;
    size_t keep_from = piece_start_of(s->buffer, *anchor, s->len, limit);
    *scan = s->len - keep_from;
    *anchor = 0;
    return reader_fill(s, keep_from) == reader_fill_result::added;
}

}  // namespace

text_include_result text_read_include_piece(
    text_reader* s, const scan_machine* machine, size_t from, char* buffer, size_t size, text_piece* piece)
{
    if (s->text_over || s->handle == plat_no_handle) {
        reader_end_text(s, buffer);
        return text_include_result::over;
    }
    const size_t limit = reader_piece_limit(size);
    // Pieces without the directive are never copied: one pass finds the
    // next '#', the bytes behind it are matched at once, a whole include
    // line is given where it stands, and only what is left (long lines, CRs
    // inside, a line cut by the buffer's end) goes through the exact
    // reader, from the piece start found from the nearest line start.
    size_t anchor = s->pos;  // a piece start; nothing before it is needed again
    size_t scan = from;      // where the search for '#' goes on
    for (;;) {
        // The stop that ends the search at the end of the buffered text.
        reader_check_room(s);
        s->buffer[s->len] = '#';
        // Where includes come thick, the next line starts with one: that is
        // tried before the search.
        size_t at = s->buffer[scan] == '#' ? scan : machine->next_hash_or_end(s->buffer, scan);
        if (at < s->len && s->buffer[at] != ctrl_z) {
            scan = at + 1;
            if (s->clean < scan)
                s->clean = scan;
            const char* text = reinterpret_cast<const char*>(s->buffer);
            ptrdiff_t length = directive_length(text + at, text + s->len);
            if (length == 0)
                continue;
            size_t start = piece_start_of(s->buffer, anchor, at, limit);
            if (length > 0 && whole_line_piece(s, start, at, at + static_cast<size_t>(length), limit, piece))
                return text_include_result::piece;
            exact_result taken = take_exact_piece(s, start, buffer, limit, piece);
            if (taken == exact_result::piece)
                return text_include_result::piece;
            if (taken == exact_result::over)
                return text_include_result::over;
            anchor = s->pos;
            scan = s->pos;
            continue;
        }
        if (at < s->len)
            reader_cut_at(s, at);
        if (!refill(s, &anchor, &scan, limit)) {
            reader_end_text(s, buffer);
            return text_include_result::over;
        }
        // The buffer holds new text, from the piece in progress on.
        s->pos = anchor;
        return text_include_result::refilled;
    }
}
