// The include line test: the fast path of the scanner, which decides the
// common include line from the bytes in front of it and leaves every other
// to the exact path (scan/include_reader.cpp). Internal to the scanner.
#ifndef HDRSCAN_SCAN_LINES_H
#define HDRSCAN_SCAN_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "list/list.h"
#include "platform/platform.h"
#include "scan/directive.h"
#include "scan/machine.h"
#include "scan/reader.h"
#include "scan/scan.h"
#include "scan/scan_parts.h"

const unsigned char line_lf = 10;
const unsigned char line_cr = 13;
const unsigned char line_ctrl_z = 26;
const size_t line_none = static_cast<size_t>(-1);
// The longest piece, and so the longest line the line test decides: one
// byte less than the exact path's buffer, its LF counted.
const size_t line_piece_limit = scan_piece_request - 1;
// How far before its '#' the line test looks for the line's start.
const size_t line_lead_limit = 32;

// Where an include line that the line test decides ends, and its name.
struct line_found {
    size_t end;            // the index of its LF
    size_t first, second;  // the indices of its first two quotes; second is line_none without a name
    bool plain;            // every byte of the name is plain
};

// An include line's name that goes through line_write_name, and the index
// of the line's LF.
struct line_name {
    const char* name;
    size_t length;
    size_t end;
};

// The first two quotes among the bytes of the look w that before marks,
// those before the line's LF, as indices from the look's start. Returns
// false when there are fewer than two: then the line has no name.
HDRSCAN_ALWAYS_INLINE bool line_quotes(
    const kernel_window& w, uint32_t before, uint32_t* first, uint32_t* second)
{
    uint32_t quote = w.quote & before;
    uint32_t later = quote & (quote - 1);
    if (!later)
        return false;
    *first = static_cast<uint32_t>(__builtin_ctz(quote));
    *second = static_cast<uint32_t>(__builtin_ctz(later));
    return true;
}

// Writes name (length bytes, from a line of the buffered text) to both
// outputs through list_write_name, lowered where names ignore case, between
// the commit of what was put before at (when room) and a new reservation
// of room for the left bytes, which sets *next. Returns whether that room
// is made and names may be put there. The place goes in and comes out by
// value, so that the caller's stays in a register.
bool line_write_name(list_output* out, const char* name, size_t length, bool room, unsigned char* at,
    size_t left, unsigned char** next);

// The line test over a line that does not end in its first 32 bytes from
// the '#' at at, or has a CR or an odd quote there: the windows one after
// another, up to the LF, in the build's form. line is where the line's
// piece starts; 320 bytes from line on must be readable. Returns the line,
// or one with end line_none to leave it to the exact path.
line_found decide_long_line(const unsigned char* b, size_t line, size_t at, const scan_byte_classes* classes);

// The common include lines of decide_lines_with one after another, in a
// loop that calls nothing, so that the compiler keeps the form's constants
// in registers there: lines that the directive opens at their start, whose
// LF comes within 32 bytes of it with no stop byte before it but a CR
// right before it, and whose name, if any, goes as it stands. From *scan
// on, in the buffer b of len bytes of text, *start being where the piece
// that *scan stands in starts; a name goes at *put where room is (there is
// room for names there).
// Returns at the first '#' or Ctrl-Z it leaves to decide_lines_with, or
// len; *start, *scan and *put are then past every line it decided. A line
// it decided whose name must go through list_write_name (or where there is
// no room) ends the loop too: then it returns at that line's '#' and sets
// *named, which the caller makes null before.
template<class form, bool room>
HDRSCAN_ALWAYS_INLINE size_t decide_common_lines(const unsigned char* b, size_t len,
    const typename form::setup& setup, const scan_machine* machine, size_t* start_at, size_t* scan_at,
    unsigned char** put_at, line_name* named)
{
    // Pointers rather than indices: one register each, no base to add.
    const unsigned char* const text_end = b + len;
    const unsigned char* start = b + *start_at;
    const unsigned char* scan = b + *scan_at;
    unsigned char* put = *put_at;
    const unsigned char* p;
    for (;;) {
        // Where includes come thick, the next line starts with one: that is
        // tried before the search.
        // The stop '#' at the end of the text needs no test of its own
        // here: whatever bytes follow it, the tests below leave it, since
        // it opens no whole directive before the end and no line of it
        // ends before the end.
        if (*scan == '#') {
            p = scan;
        } else {
            p = b + form::next_hash_or_end(b, static_cast<size_t>(scan - b), setup, machine);
            if (*p == line_ctrl_z)
                break;
        }
        if (!directive_word_at(kernel_load8(p))) {
            // A '#' that opens no directive is passed over here too; what
            // is left, the directive spelt with blanks or cut by the end,
            // goes to the full test.
            if ((!(machine->classes.of[p[1]] & kernel_class_after_hash) && p + 1 < text_end) ||
                directive_length(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(text_end)) ==
                    0) {
                scan = p + 1;
                continue;
            }
            break;
        }
        if (p != start && p[-1] != line_lf)
            break;
        kernel_window w = form::window_at(p, setup);
        uint32_t lf = w.line_end;
        uint32_t before = (lf - 1) & ~lf;  // the bytes before the first LF, all when none
        uint32_t stop = w.stop & before;
        if (!lf)
            break;
        // Through unsigned, so the indices widen without a sign.
        const unsigned char* end = p + static_cast<uint32_t>(__builtin_ctz(lf));
        // A stop byte just before the LF is a CR dropped with it.
        if (stop != 0 && (stop != (lf & (0u - lf)) >> 1 || end[-1] != line_cr))
            break;
        if (end >= text_end)
            break;
        uint32_t first, second;
        if (line_quotes(w, before, &first, &second)) {
            const char* name = reinterpret_cast<const char*>(p) + first + 1;
            size_t length = second - first - 1;
            // After an empty name comes its closing quote, which passes
            // the test of the first byte.
            if (!room || form::name_has_odd(w, p, first, second, setup) || !list_plain_first(p[first + 1])) {
                *named = {name, length, static_cast<size_t>(end - b)};
                break;
            }
            put = form::put_name(put, name, length);
        }
        start = end + 1;
        scan = start;
    }
    *start_at = static_cast<size_t>(start - b);
    *scan_at = static_cast<size_t>(scan - b);
    *put_at = put;
    return static_cast<size_t>(p - b);
}

// The include line test over the text in s's buffer from s->pos on, which
// must be where a piece starts. It decides each include line it can from
// the bytes in front of it, writing its name to out: a line that the
// directive opens, or that blanks, tabs and other bytes but quotes lead
// to within line_lead_limit bytes, whose LF comes within line_piece_limit bytes, and
// that holds no CR but one right before its LF, no zero byte and no
// Ctrl-Z. It stops at the first '#' of a directive it cannot decide so, at
// a Ctrl-Z or at the end of the buffered text, and returns that index;
// s->pos is then the start of the piece it stands in or an earlier piece
// start, and no byte before it holds Ctrl-Z or begins a directive the
// exact path has not decided. form gives the looks at 32 bytes and the
// search (kernel_base_form in scan/machine.h, the AVX2 form in
// scan/machine.cpp), which makes this function once for each form the run
// may choose.
template<class form>
inline size_t decide_lines_with(text_reader* s, list_output* out, const scan_machine* machine)
{
    unsigned char* b = s->buffer;
    const char* text = reinterpret_cast<const char*>(b);
    const size_t len = s->len;
    const typename form::setup setup = form::make(&machine->classes);
    const unsigned char* classes = machine->classes.of;
    // The stop that ends the search at the end of the buffered text.
    reader_check_room(s);
    b[len] = '#';
    // A name and its blank are never longer than the line they come from,
    // and the two outputs grow by the same bytes: one test of room for the
    // whole buffer spares a test for each name.
    size_t start = s->pos;  // a piece start; every line before it is decided
    size_t scan = start;    // where the search for '#' goes on
    unsigned char* put;     // where the next name goes
    bool room = list_reserve(out, len - start, &put) && !plat_names_ignore_case;
    size_t at;
    for (;;) {
        line_name named = {nullptr, 0, 0};
        // Made for either value of room, so that the loop does not test it.
        at = room ? decide_common_lines<form, true>(b, len, setup, machine, &start, &scan, &put, &named)
                  : decide_common_lines<form, false>(b, len, setup, machine, &start, &scan, &put, &named);
        HDRSCAN_OPAQUE(at);
        if (named.name) {
            room = line_write_name(out, named.name, named.length, room, put, len - named.end, &put);
            start = named.end + 1;
            scan = start;
            continue;
        }
        if (at >= len || b[at] == line_ctrl_z)
            break;
        // The common directive is told by one compare, and most '#' that
        // open none by the byte after them (at most the stop at the
        // buffer's end, where the directive would be cut).
        // The word may run past the buffered text into bytes that are not
        // the text's: then the LF the line test needs is there too, and
        // the line goes to the exact path.
        ptrdiff_t directive = 8;
        if (!directive_word_at(kernel_load8(b + at))) {
            if (!(classes[b[at + 1]] & kernel_class_after_hash) && at + 1 < len) {
                scan = at + 1;
                continue;
            }
            directive = directive_length(text + at, text + len);
        }
        if (directive == 0) {
            scan = at + 1;
            continue;
        }
        if (directive < 0)
            break;
        // The line's start: where a piece starts, or after an LF close by,
        // with no quote, CR or zero byte between it and the '#'.
        size_t line = at;
        if (at != start && b[at - 1] != line_lf) {
            size_t from = at - start < line_lead_limit ? start : at - line_lead_limit;
            while (line > from && b[line - 1] != line_lf &&
                !(classes[b[line - 1]] & (kernel_class_quote | kernel_class_stop)))
                --line;
            if (line != start && b[line - 1] != line_lf)
                break;
        }
        // Most include lines end within 32 bytes of their '#', with no
        // stop byte before the LF but a CR right before it: one look
        // decides them, and where the line holds two quotes, its name.
        kernel_window w = form::window_at(b + at, setup);
        uint32_t lf = w.line_end;
        uint32_t before = (lf - 1) & ~lf;  // the bytes before the first LF, all when none
        uint32_t stop = w.stop & before;
        // Through unsigned, so the indices widen without a sign; only
        // used where an LF comes.
        size_t end = at + static_cast<uint32_t>(__builtin_ctz(lf | uint32_t {1} << 31));
        // A stop byte just before the LF is a CR dropped with it.
        if (lf && (stop == 0 || (stop == (lf & (0u - lf)) >> 1 && b[end - 1] == line_cr))) {
            if (end >= len)
                break;
            uint32_t first, second;
            if (line_quotes(w, before, &first, &second)) {
                const char* name = text + at + first + 1;
                // At most 30: the mask tells the compiler so.
                size_t length = (second - first - 1) & 31;
                if (room && !form::name_has_odd(w, b + at, first, second, setup) &&
                    list_plain_start(name, length))
                    put = form::put_name(put, name, length);
                else
                    room = line_write_name(out, name, length, room, put, len - end, &put);
            }
            start = end + 1;
            scan = start;
            continue;
        }
        line_found found = decide_long_line(b, line, at, &machine->classes);
        if (found.end == line_none || found.end >= len)
            break;
        if (found.second != line_none) {
            const char* name = text + found.first + 1;
            size_t length = found.second - found.first - 1;
            if (room && found.plain && list_plain_start(name, length))
                put = list_put_plain_name(put, name, length);
            else
                room = line_write_name(out, name, length, room, put, len - found.end, &put);
        }
        start = found.end + 1;
        scan = start;
    }
    if (room)
        list_commit(out, put);
    s->pos = start;
    if (s->clean < at)
        s->clean = at;
    return at;
}

#endif
