// Reading a source as DOS text: CR dropped, Ctrl-Z ending the text, lines
// in pieces, read exactly a byte run at a time; and the search for the
// pieces that hold the directive, which passes over the others without
// copying them.
#include "scan/reader.h"

#include <string.h>

#include "scan/directive.h"

namespace {

// What fill gives.
enum class fill_result {
    added,   // bytes were added
    over,    // the file has no more
    failed,  // a read failed, its code in s->error
};

// Ends the buffered text at the Ctrl-Z at index z: nothing from there on is
// ever delivered, and nothing more is read.
void cut_at(scan_reader* s, size_t z)
{
    s->len = z;
    s->file_drained = true;
}

// Moves the unread bytes from keep_from on to the front of the buffer and
// reads more behind them. Indices into the buffer shift down by keep_from.
// Whoever meets a Ctrl-Z among the bytes read ends the text there.
fill_result fill(scan_reader* s, size_t keep_from)
{
    size_t keep = s->len - keep_from;
    if (keep_from > 0 && keep > 0)
        memmove(s->buffer, s->buffer + keep_from, keep);
    s->len = keep;
    s->pos = s->pos >= keep_from ? s->pos - keep_from : 0;
    if (s->file_drained)
        return fill_result::over;
    // The slack at the end is only ever read past the text, never filled.
    size_t room = sizeof s->buffer - scan_read_slack - keep;
    size_t want = s->read_size < room ? s->read_size : room;
    size_t got = 0;
    int error = plat_read(s->handle, s->buffer + keep, want, &got);
    if (error) {
        s->error = error;
        return fill_result::failed;
    }
    if (got == 0) {
        s->file_drained = true;
        return fill_result::over;
    }
    // A regular file read to the size it had at open needs no further read
    // to learn that it is over.
    s->consumed += got;
    if (s->info.size && s->consumed >= s->info.size)
        s->file_drained = true;
    s->len += got;
    scan_reader_check_room(s);
    return fill_result::added;
}

// Marks the text as over, so nothing more is delivered, and zero-terminates
// piece (at least 1 byte). Returns 0.
size_t end_text(scan_reader* s, char* piece)
{
    s->text_over = true;
    s->pos = s->len;
    piece[0] = 0;
    return 0;
}

// Makes sure a byte stands at s->pos, reading more when the buffer is used
// up: added when one does, over at the end of the text (then s->text_over
// is set), failed on a read error.
fill_result next_byte_ready(scan_reader* s)
{
    if (s->pos < s->len)
        return fill_result::added;
    fill_result got = fill(s, s->pos);
    if (got == fill_result::over)
        s->text_over = true;
    return got;
}

// Reads one piece from s->pos, which must be where a piece starts (not
// right after a dropped CR), into piece (limit + 1 bytes): the delivered
// bytes up to and including the next LF, at most limit of them,
// zero-terminated. Returns how many; 0 when the text is over or a read
// failed (s->error set).
size_t read_exact(scan_reader* s, char* piece, size_t limit)
{
    // Plain bytes are copied a run at a time; LF, CR and Ctrl-Z are taken
    // one by one, and a Ctrl-Z ends the text where it stands.
    size_t n = 0;
    while (n < limit) {
        fill_result ready = next_byte_ready(s);
        if (ready == fill_result::failed)
            return end_text(s, piece);
        if (ready == fill_result::over)
            break;
        size_t span = s->len - s->pos < limit - n ? s->len - s->pos : limit - n;
        size_t stop = scan_next_line_break(s->buffer, s->pos, s->pos + span);
        memcpy(piece + n, s->buffer + s->pos, stop - s->pos);
        n += stop - s->pos;
        s->pos = stop;
        if (n == limit || s->pos == s->len)
            continue;
        unsigned char c = s->buffer[s->pos];
        if (c == scan_ctrl_z) {
            cut_at(s, s->pos);
            break;
        }
        ++s->pos;
        if (c == scan_cr) {
            // The byte after a dropped CR may still be in the file; it is
            // taken as it is, but a Ctrl-Z.
            ready = next_byte_ready(s);
            if (ready == fill_result::failed)
                return end_text(s, piece);
            if (ready == fill_result::over)
                break;
            c = s->buffer[s->pos];
            if (c == scan_ctrl_z) {
                cut_at(s, s->pos);
                break;
            }
            ++s->pos;
        }
        piece[n++] = static_cast<char>(c);
        if (c == scan_lf)
            break;
    }
    piece[n] = 0;
    return n;
}

// The piece limit for a piece buffer of size bytes (at least 2). The unread
// start of a piece must fit the carry room across a refill, so larger sizes
// are taken as the largest one that does.
size_t piece_limit(size_t size)
{
    const size_t largest = scan_read_carry;
    return (size < largest ? size : largest) - 1;
}

// The start of the piece that holds the byte at t, or for t == the end of
// the buffered bytes, of the piece still in progress there. anchor must be
// a piece start at or before t. Every LF ends a piece, and a line shorter
// than limit is never cut, so only a long line needs its delivered bytes
// counted, a run between two CRs at a time.
size_t piece_start_of(const unsigned char* b, size_t anchor, size_t t, size_t limit)
{
    // Most often t is the first byte of a line, and an LF just ended a piece
    // there, or it is the anchor itself.
    if (t == anchor || b[t - 1] == scan_lf)
        return t;
    const unsigned char* line_end = scan_last_byte(b + anchor, scan_lf, t - anchor);
    size_t from = line_end ? static_cast<size_t>(line_end - b) + 1 : anchor;
    if (t - from < limit)
        return from;
    size_t start = from;
    size_t held = 0;
    size_t pos = from;
    for (;;) {
        const void* found = memchr(b + pos, scan_cr, t - pos);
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
    scan_reader* s, size_t start, char* buffer, size_t limit, scan_piece* piece)
{
    s->pos = start;
    size_t n = read_exact(s, buffer, limit);
    if (n == 0)
        return exact_result::over;
    if (scan_holds_directive(buffer, n)) {
        piece->bytes = buffer;
        piece->ends_line = buffer[n - 1] == '\n';
        piece->length = n - static_cast<size_t>(piece->ends_line);
        return exact_result::piece;
    }
    // The piece ends inside the directive, or a CR among its letters was
    // one that stays (right after a dropped CR); either way the search goes
    // on after this piece.
    if (s->text_over) {
        end_text(s, buffer);
        return exact_result::over;
    }
    return exact_result::search_on;
}

// Refills the buffer once the search has passed every buffered byte,
// keeping only the piece in progress at the end, which starts at or after
// *anchor. Then *anchor is that piece's start and *scan the first byte not
// yet searched. Returns true when there is more to search, false when the
// text is over or a read failed.
HDRSCAN_NOINLINE bool refill(scan_reader* s, size_t* anchor, size_t* scan, size_t limit)
{
    size_t keep_from = piece_start_of(s->buffer, *anchor, s->len, limit);
    *scan = s->len - keep_from;
    *anchor = 0;
    return fill(s, keep_from) == fill_result::added;
}

}  // namespace

scan_open_result scan_open_source(scan_reader* s, const char* name, size_t read_size)
{
    plat_handle handle = plat_no_handle;
    int error = plat_open_read(name, &handle, &s->info);
    s->handle = handle;
    s->error = error;
    s->text_over = handle == plat_no_handle;
    s->file_drained = false;
    s->consumed = 0;
    const size_t most = plat_read_size;
    s->read_size = read_size < most ? read_size : most;
    s->pos = 0;
    s->len = 0;
    if (error)
        return scan_open_result::failed;
    return s->info.is_directory ? scan_open_result::directory : scan_open_result::opened;
}

size_t scan_read_piece(scan_reader* s, char* piece, size_t size)
{
    if (s->text_over || s->handle == plat_no_handle)
        return end_text(s, piece);
    return read_exact(s, piece, piece_limit(size));
}

bool scan_close_source(scan_reader* s)
{
    if (s->handle != plat_no_handle) {
        plat_close(s->handle);
        s->handle = plat_no_handle;
    }
    s->text_over = true;
    return s->error == 0;
}

scan_include_result scan_read_include_piece(
    scan_reader* s, scan_search search, size_t from, char* buffer, size_t size, scan_piece* piece)
{
    if (s->text_over || s->handle == plat_no_handle) {
        end_text(s, buffer);
        return scan_include_result::over;
    }
    const size_t limit = piece_limit(size);
    // Pieces without the directive are never copied: one pass finds the
    // next '#', the bytes behind it are matched at once, and only a piece
    // that holds the directive is read exactly, from the piece start found
    // from the nearest line start.
    size_t anchor = s->pos;  // a piece start; nothing before it is needed again
    size_t scan = from;      // where the search for '#' goes on
    for (;;) {
        const unsigned char* b = scan_reader_text(s);
        // Where includes come thick, the next line starts with one: that is
        // tried before the search.
        size_t at = b[scan] == '#' ? scan : static_cast<size_t>(search(b + scan) - b);
        if (at < s->len && b[at] != scan_ctrl_z) {
            scan = at + 1;
            const char* text = reinterpret_cast<const char*>(b);
            if (scan_directive_length(text + at, text + s->len) == 0)
                continue;
            exact_result taken =
                take_exact_piece(s, piece_start_of(b, anchor, at, limit), buffer, limit, piece);
            if (taken == exact_result::piece)
                return scan_include_result::piece;
            if (taken == exact_result::over)
                return scan_include_result::over;
            anchor = s->pos;
            scan = s->pos;
            continue;
        }
        if (at < s->len)
            cut_at(s, at);
        if (!refill(s, &anchor, &scan, limit)) {
            end_text(s, buffer);
            return scan_include_result::over;
        }
        // The buffer holds new text, from the piece in progress on.
        s->pos = anchor;
        return scan_include_result::refilled;
    }
}
