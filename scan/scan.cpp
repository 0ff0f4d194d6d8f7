// The scan of one source: memchr finds each '#' in the read buffer, and the
// line that holds one that opens the directive is decided by the one rule
// of a piece (scan/piece.h). A common line is its own one piece, decided
// where it stands; a rare one (a CR not right before its LF, more than a
// piece's bytes, the end of the text) is cut into pieces a byte at a time.
// What the rule finds goes to list/, which writes the entry.
#include "scan/scan.h"

#include <string.h>

#include "scan/piece.h"
#include "scan/reader.h"
#include "scan/words.h"

// Whether the C library has memrchr, the backward memchr: glibc does,
// tuned as its memchr is; elsewhere (Windows, DOS) the scanner searches
// back a machine word at a time.
#if defined(__GLIBC__)
#define HDRSCAN_MEMRCHR 1
#else
#define HDRSCAN_MEMRCHR 0
#endif

namespace {

const size_t nowhere = ~size_t {0};

// The last LF before end and at or after p; null when none is.
inline const unsigned char* last_lf(const unsigned char* p, const unsigned char* end)
{
#if HDRSCAN_MEMRCHR
    return static_cast<const unsigned char*>(memrchr(p, scan_lf, static_cast<size_t>(end - p)));
#else
    return scan_find_last(p, end, scan_lf);
#endif
}

// The index of the first '#' at or after from in the len bytes of text,
// or len. Where includes come thick, one stands in the next few bytes:
// they are looked at before memchr is called.
inline size_t next_hash(const unsigned char* text, size_t from, size_t len)
{
    // Most often the next line starts with one.
    if (from < len && text[from] == '#')
        return from;
    if (len - from >= scan_word_bytes) {
        scan_word m = scan_marks(scan_load(text + from), '#');
        if (m)
            return from + scan_first_marked(m);
        from += scan_word_bytes;
    }
    const void* at = memchr(text + from, '#', len - from);
    return at ? static_cast<size_t>(static_cast<const unsigned char*>(at) - text) : len;
}

// Decides the piece of length bytes at piece and writes the name it gives,
// lowered where file names ignore case.
inline void decide(list_output* out, const char* piece, size_t length)
{
    const char* name;
    size_t n;
    if (!scan_piece_name(piece, length, &name, &n))
        return;
    if (plat_names_ignore_case) {
        char lowered[scan_piece_max];
        for (size_t i = 0; i < n; ++i)
            lowered[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
        list_write_name(out, lowered, n);
    } else {
        list_write_name(out, name, n);
    }
}

// The index after the LF of the line that starts at index start, whose
// '#' at index from - 8 or later opens the directive with no LF or CR
// before from, when that line is common: all of it one piece, its LF
// among the len bytes of text, and no CR in it but one right before its
// LF. Its piece, without the LF and that CR, is *length bytes. Else more
// (when the text read may end before the line does) or nowhere (a rare
// line).
inline size_t common_line(
    const unsigned char* text, size_t len, size_t start, size_t from, size_t more, size_t* length)
{
    // The piece holds the LF, and a CR right before it, within this reach.
    size_t limit = start + scan_piece_max + 1;
    if (limit > len)
        limit = len;
    if (from >= limit)
        return nowhere;
    const unsigned char* q = scan_find_either(text + from, text + limit, scan_lf, scan_cr, text);
    size_t end = static_cast<size_t>(q - text);
    if (end == limit)
        return limit == len ? more : nowhere;
    *length = end - start;
    if (*q == scan_cr) {
        if (end + 1 == len)
            return more;
        if (text[end + 1] != scan_lf)
            return nowhere;
        ++end;
    }
    return *length < scan_piece_max ? end + 1 : nowhere;
}

// Scans the text that r reads to its end, or to a read that failed,
// writing every name to out.
void scan_text(scan_reader* r, list_output* out)
{
    size_t pos = 0;      // where the search for '#' goes on
    size_t counted = 0;  // every LF before it has moved line on
    scan_cursor line;    // the line that holds counted, and its pieces
    scan_cursor_at_line(&line, 0);
    // Carries the text from index carry_from on and reads more after it, with
    // the indices moved along; false when a read failed, and the text then
    // ends without the piece in progress.
    auto refill = [&](size_t carry_from) {
        bool added = scan_refill(r, carry_from);
        pos -= carry_from;
        counted -= carry_from;
        // A line that started before what is carried has its start no more.
        line.line = line.line >= carry_from ? line.line - carry_from : nowhere;
        line.piece -= carry_from;
        line.walked -= carry_from;
        return added || r->error == 0;
    };
    for (;;) {
        const unsigned char* text = r->buffer;
        const size_t len = r->len;
        size_t h = next_hash(text, pos, len);
        if (h == len) {
            if (r->at_end)
                return;
            // Only the piece in progress at the end is needed again.
            if (const unsigned char* lf = last_lf(text + counted, text + len))
                scan_cursor_at_line(&line, static_cast<size_t>(lf - text) + 1);
            counted = len;
            scan_cursor_walk(&line, text, len);
            pos = len;
            if (!refill(line.piece))
                return;
            continue;
        }
        scan_directive_found d = scan_directive_at(text + h, text + len);
        if (d == scan_no_directive) {
            pos = h + 1;
            continue;
        }
        // The line's start: the bytes since the last line found are
        // searched back once, and never again.
        if (h != counted) {
            // Most directives start their line.
            const unsigned char* lf =
                text[h - 1] == scan_lf ? text + h - 1 : last_lf(text + counted, text + h - 1);
            if (lf)
                scan_cursor_at_line(&line, static_cast<size_t>(lf - text) + 1);
            counted = h;
        }
        const size_t more = r->at_end ? nowhere : h;
        size_t after = nowhere;
        size_t length;
        if (line.piece == line.line && h - line.line < scan_piece_max) {
            // The directive's word holds no LF and no CR.
            after = common_line(text, len, line.line, d == scan_directive ? h + 8 : h + 1, more, &length);
            // Nor may any byte before the '#'.
            if (after != nowhere && after != h &&
                scan_find_either(text + line.line, text + h, scan_cr, scan_cr, text) != text + h)
                after = nowhere;
            if (after != nowhere && after != h) {
                decide(out, reinterpret_cast<const char*>(text + line.line), length);
                scan_cursor_at_line(&line, after);
            }
        }
        if (after == nowhere) {
            // A rare line: the piece that holds the '#', cut a byte at a time.
            scan_cursor_walk(&line, text, h);
            char piece[scan_piece_max];
            if (!scan_cut_piece(text, line.piece, len, !r->at_end, piece, &length, &after)) {
                after = h;
            } else {
                bool ends_line = length > 0 && piece[length - 1] == '\n';
                decide(out, piece, length - ends_line);
                if (ends_line)
                    scan_cursor_at_line(&line, after);
                else
                    line = {line.line, after, after, 0, false};
            }
        }
        if (after == h) {
            // The text read ends inside the line: its piece is carried, and
            // decided again once more is read.
            pos = h;
            if (!refill(line.piece))
                return;
            continue;
        }
        pos = after;
        counted = after;
    }
}

}  // namespace

void scan_object_name(const char* path, char* object_name, size_t size)
{
    const char* dot = strrchr(path, '.');
    size_t stem = dot ? static_cast<size_t>(dot - path) + 1 : strlen(path);
    const char* suffix = dot ? "OBJ" : ".OBJ";
    size_t suffix_len = strlen(suffix);
    if (stem + suffix_len + 1 > size)
        stem = size - suffix_len - 1;
    memcpy(object_name, path, stem);
    memcpy(object_name + stem, suffix, suffix_len + 1);
}

bool scan_source(const char* path, list_output* out, int* error, size_t read_size)
{
    char object_name[plat_path_max + 5];
    scan_object_name(path, object_name, sizeof object_name);
    *error = 0;
    // An object name make would misread gives the source no entry at all,
    // so there is nothing to read it for.
    if (!list_begin_entry(out, object_name, strlen(object_name)))
        return true;
    scan_reader source;
    if (scan_open_source(&source, path, error, read_size) && source.handle != plat_no_handle) {
        // The list file itself, matched by the search, is not read back
        // while it is being written: what it held would depend on buffering.
        if (!text_writes_file(out->outputs.list, source.handle, &source.info)) {
            scan_text(&source, out);
            *error = source.error;
        }
        scan_close_source(&source);
    }
    list_end_entry(out);
    return *error == 0;
}
