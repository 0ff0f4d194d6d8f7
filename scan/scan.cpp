#include "scan/scan.h"

#include <stdint.h>
#include <string.h>

#include "scan/directive.h"
#include "scan/machine.h"
#include "scan/reader.h"
#include "scan/scan_parts.h"

void make_object_name(const char* path, char* object_name, size_t size)
{
    const char* dot = strrchr(path, '.');
    size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : strlen(path);
    const char* suffix = dot ? "OBJ" : ".OBJ";
    size_t suffix_len = strlen(suffix);
    if (keep + suffix_len + 1 > size)
        keep = size - suffix_len - 1;
    memcpy(object_name, path, keep);
    memcpy(object_name + keep, suffix, suffix_len + 1);
}

namespace {

// Points *name at the n bytes at from, or at their lowercased copy in
// lowered with fold_case. Returns n + 1.
int give_name(const char* from, size_t n, int fold_case, char* lowered, const char** name)
{
    if (fold_case) {
        kernel_copy_lowered(from, n, lowered);
        *name = lowered;
    } else {
        *name = from;
    }
    return static_cast<int>(n) + 1;
}

// The exact path's decision of a piece: the search for the directive,
// quotes anywhere.
int scan_any_piece(const text_piece* in, int fold_case, char* lowered, const char** name)
{
    const char* piece = in->bytes;
    size_t length = in->length;
    // Nothing after a zero byte is seen.
    const char* zero = static_cast<const char*>(memchr(piece, 0, length));
    if (zero)
        length = static_cast<size_t>(zero - piece);
    const char* end = piece + length;
    if (!holds_directive(piece, length))
        return 0;
    const char* first = static_cast<const char*>(memchr(piece, '"', length));
    if (!first)
        return 0;
    // A lone quote encloses nothing; such a piece adds no name.
    const char* second =
        static_cast<const char*>(memchr(first + 1, '"', static_cast<size_t>(end - first - 1)));
    if (!second)
        return 0;
    return give_name(first + 1, static_cast<size_t>(second - first - 1), fold_case, lowered, name);
}

const unsigned char lf = 10;
const unsigned char cr = 13;
const unsigned char ctrl_z = 26;
const size_t none = static_cast<size_t>(-1);
// The longest piece, and so the longest line the line test decides: one
// byte less than the exact path's buffer, its LF counted.
const size_t piece_limit = scan_piece_request - 1;
// How far before its '#' the line test looks for the line's start.
const size_t lead_limit = 32;

// Writes name (length bytes, from a line of the buffered text) to both
// outputs through list_write_name, lowered where names ignore case, between
// the commit of the cursors at *at and a new reservation of room for the
// left bytes. Returns whether that room is made.
HDRSCAN_NOINLINE bool write_name(
    list_output* out, const char* name, size_t length, bool room, list_cursor* at, size_t left)
{
    if (room)
        list_commit(out, at);
    if (plat_names_ignore_case) {
        char lowered[scan_piece_buffer];
        kernel_copy_lowered(name, length, lowered);
        list_write_name(out, lowered, length);
    } else {
        list_write_name(out, name, length);
    }
    return list_reserve(out, left, at);
}

// Where an include line that the line test decides ends, and its name.
struct line_found {
    size_t end;            // the index of its LF
    size_t first, second;  // the indices of its first two quotes; second is none without a name
    bool plain;            // every byte of the name is plain
};

// The line test over a line that does not end in its first 32 bytes from
// the '#' at at, or has a CR or an odd quote there: the windows one after
// another, up to the LF. line is where the line's piece starts. Returns
// the line, or one with end none to leave it to the exact path.
HDRSCAN_NOINLINE line_found decide_long_line(
    const unsigned char* b, size_t line, size_t at, const kernel_window_setup& setup)
{
    const line_found left = {none, none, none, false};
    size_t first = none;
    size_t second = none;
    bool plain = false;
    bool cr_before = false;  // a CR just before the window's first byte, or before the LF
    for (size_t i = at;; i += 32) {
        kernel_window w = kernel_window_at(b + i, setup);
        uint32_t lowest = w.line_end & (0u - w.line_end);
        uint32_t before = w.line_end ? lowest - 1 : ~uint32_t {0};
        uint32_t stop = w.stop & before;
        // A CR is dropped only right before the LF.
        if (cr_before && lowest != 1)
            return left;
        if (stop) {
            uint32_t allowed = w.line_end ? lowest >> 1 : uint32_t {1} << 31;
            size_t cr_at = w.line_end ? i + static_cast<size_t>(__builtin_ctz(lowest)) - 1 : i + 31;
            if (stop != allowed || b[cr_at] != cr)
                return left;
            cr_before = true;
        }
        uint32_t quote = w.quote & before;
        if (quote && second == none) {
            if (first == none) {
                first = i + static_cast<size_t>(__builtin_ctz(quote));
                quote &= quote - 1;
            }
            if (quote) {
                second = i + static_cast<size_t>(__builtin_ctz(quote));
                // Only a name within one window is tested for odd bytes;
                // any other goes through list_write_name.
                if (first >= i)
                    plain = !(w.odd & ((uint32_t {1} << (second - i)) - (uint32_t {2} << (first - i))));
            }
        }
        if (w.line_end) {
            size_t end = i + static_cast<size_t>(__builtin_ctz(lowest));
            // A CR right before the LF is dropped, so it does not count.
            if (end - line - cr_before >= piece_limit)
                return left;
            return {end, first, second, plain};
        }
        if (i + 32 - line > piece_limit)
            return left;
    }
}

// The include line test over the text in s's buffer from s->pos on, which
// must be where a piece starts. It decides each include line it can from
// the bytes in front of it, writing its name to out: a line that the
// directive opens, or that blanks, tabs and other bytes but quotes lead
// to within lead_limit bytes, whose LF comes within piece_limit bytes, and
// that holds no CR but one right before its LF, no zero byte and no
// Ctrl-Z. It stops at the first '#' of a directive it cannot decide so, at
// a Ctrl-Z or at the end of the buffered text, and returns that index;
// s->pos is then the start of the piece it stands in or an earlier piece
// start, and no byte before it holds Ctrl-Z or begins a directive the
// exact path has not decided.
size_t decide_lines(text_reader* s, list_output* out, const scan_machine* machine)
{
    unsigned char* b = s->buffer;
    const char* text = reinterpret_cast<const char*>(b);
    const size_t len = s->len;
    const kernel_window_setup setup = kernel_setup_window(&machine->classes);
    const unsigned char* classes = machine->classes.of;
    size_t (*const next_mark)(const unsigned char*, size_t) = machine->next_mark;
    // The stop that ends the search at the end of the buffered text.
    b[len] = '#';
    // A name and its blank are never longer than the line they come from,
    // and the two outputs grow by the same bytes: one test of room for the
    // whole buffer spares a test for each name.
    size_t start = s->pos;  // a piece start; every line before it is decided
    size_t scan = start;    // where the search for '#' goes on
    list_cursor cursor;
    bool room = list_reserve(out, len - start, &cursor) && !plat_names_ignore_case;
    size_t at;
    for (;;) {
        // Where includes come thick, the next line starts with one: that is
        // tried before the search.
        at = b[scan] == '#' ? scan : next_mark(b, scan);
        if (at >= len || b[at] == ctrl_z)
            break;
        ptrdiff_t directive = directive_length(text + at, text + len);
        if (directive == 0) {
            scan = at + 1;
            continue;
        }
        if (directive < 0)
            break;
        // The line's start: where a piece starts, or after an LF close by,
        // with no quote, CR or zero byte between it and the '#'.
        size_t line = at;
        if (at != start && b[at - 1] != lf) {
            size_t from = at - start < lead_limit ? start : at - lead_limit;
            while (line > from && b[line - 1] != lf &&
                !(classes[b[line - 1]] & (kernel_class_quote | kernel_class_stop)))
                --line;
            if (line != start && b[line - 1] != lf)
                break;
        }
        // Most include lines end within 32 bytes of their '#', and their
        // events there come in order: the name's two quotes, then the LF
        // or a CR and the LF; or the LF alone, in a line without a name.
        line_found found;
        found.end = none;
        kernel_events near = kernel_events_at(b + at, setup);
        uint32_t events = near.events;
        if (events) {
            size_t first = at + static_cast<size_t>(__builtin_ctz(events));
            if (b[first] == lf) {
                found = {first, none, none, false};
            } else if (b[first] == '"' && (events &= events - 1) != 0) {
                size_t second = at + static_cast<size_t>(__builtin_ctz(events));
                events &= events - 1;
                if (b[second] == '"' && events) {
                    size_t end = at + static_cast<size_t>(__builtin_ctz(events));
                    if (b[end] == cr && b[end + 1] == lf)
                        ++end;
                    if (b[end] == lf) {
                        uint32_t inside = (uint32_t {1} << (second - at)) - (uint32_t {2} << (first - at));
                        found = {end, first, second, !(near.odd & inside)};
                    }
                }
            }
        }
        if (found.end == none) {
            found = decide_long_line(b, line, at, setup);
            if (found.end == none)
                break;
        }
        if (found.end >= len)
            break;
        if (found.second != none) {
            const char* name = text + found.first + 1;
            size_t length = found.second - found.first - 1;
            if (room && found.plain)
                list_put_plain_name(&cursor, name, length);
            else
                room =
                    write_name(out, name, length, room, &cursor, len - found.end) && !plat_names_ignore_case;
        }
        start = found.end + 1;
        scan = start;
    }
    if (room)
        list_commit(out, &cursor);
    s->pos = start;
    if (s->clean < at)
        s->clean = at;
    return at;
}

}  // namespace

int scan_piece(const text_piece* in, int fold_case, char* lowered, const char** name)
{
    return scan_any_piece(in, fold_case, lowered, name);
}

int scan_source(const char* path, list_output* out, const scan_machine* machine)
{
    return scan_source_by(path, out, machine, scan_path::line_test_first);
}

int scan_source_by(const char* path, list_output* out, const scan_machine* machine, scan_path path_taken)
{
    // Zeroed once, so the whole-block reads of scan_piece never meet
    // bytes that were not written.
    char line_buffer[scan_piece_buffer] = {};
    char object_name[plat_path_max + 5];
    char lowered[scan_piece_buffer];

    make_object_name(path, object_name, sizeof object_name);
    size_t head = strlen(object_name);
    list_begin_entry(out, object_name, head);

    text_reader source;
    int opened = text_open_read(&source, path);
    int failure = 0;
    if (opened == text_open_failed) {
        failure = source.error;
    } else if (opened == text_opened) {
        // The list file itself, matched by the search, is not read back
        // while it is being written: what it held would depend on buffering.
        if (!text_same_file(&source, out->list_file)) {
            // Only a piece that holds the directive can name a header; the
            // reader passes over the others without copying them.
            text_piece piece;
            for (;;) {
                size_t from = source.pos;
                if (path_taken == scan_path::line_test_first && !source.ended)
                    from = decide_lines(&source, out, machine);
                if (!text_read_include_piece(&source, machine, from, line_buffer, scan_piece_request, &piece))
                    break;
                const char* name;
                int found = scan_any_piece(&piece, plat_names_ignore_case, lowered, &name);
                if (found) {
                    // The name comes from inside one line, so it holds no LF.
                    size_t n = static_cast<size_t>(found - 1);
                    list_write_name(out, name, n);
                }
            }
            failure = source.error;
        }
        text_close_reader(&source);
    }

    list_end_entry(out);
    return failure;
}
