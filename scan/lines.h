// The include line test: the scanner's fast path, which decides the common
// include line from one look at the bytes in front of its '#' and leaves
// every other line to the exact path (scan/reader.cpp). Internal to the
// scanner. Its rules, each in one place:
// - the stop bytes, which send a line to the exact path: scan_line_bytes;
// - a CR right before the LF is dropped with it: scan_decide_line;
// - how far before its '#' a line may start: scan_lead_limit;
// - the bytes a name takes as they stand: list_plain_byte and
//   list_plain_first (list/list.h), which the byte classes are made from.
#ifndef HDRSCAN_SCAN_LINES_H
#define HDRSCAN_SCAN_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "list/list.h"
#include "platform/platform.h"
#include "scan/directive.h"
#include "scan/forms.h"
#include "scan/reader.h"
#include "text/text.h"

// How far before its '#' the line test looks for the line's start: a lead
// of blanks, tabs and other bytes but quotes and stop bytes, as code puts
// before a directive that it indents or comments out.
const size_t scan_lead_limit = 32;

// The scan_class_* bits of every byte value, as the include line test
// classes them.
struct scan_byte_bits {
    unsigned char of[256];
};

constexpr scan_byte_bits scan_line_bytes()
{
    scan_byte_bits t {};
    for (int v = 0; v < 256; ++v) {
        unsigned bits = list_plain_byte(static_cast<unsigned char>(v)) ? 0 : scan_class_odd;
        if (scan_directive_may_follow(static_cast<unsigned char>(v)))
            bits |= scan_class_after_hash;
        t.of[v] = static_cast<unsigned char>(bits);
    }
    t.of[scan_lf] |= scan_class_line_end;
    t.of[static_cast<unsigned char>('"')] |= scan_class_quote;
    // CR, which only the exact path drops (but one right before the LF),
    // and the zero byte and Ctrl-Z, which end what a piece or the text
    // shows.
    const unsigned char stops[] = {0, scan_cr, scan_ctrl_z};
    for (unsigned char stop : stops)
        t.of[stop] |= scan_class_stop;
    return t;
}

// The byte classes of the run, in every form's encoding, made when the
// program is compiled.
inline constexpr scan_classes scan_line_classes = scan_make_classes(scan_line_bytes().of);
static_assert(scan_line_classes.stops_fit && scan_line_classes.stops_by_halves,
    "the vector forms compare at most four stop bytes, AVX2's by their low halves");

// A form of the searches, as the run takes it: its include line test and
// the search its exact path takes.
struct scan_form {
    unsigned kind;  // one of scan_form_kind
    const char* name;
    // The include line test over r's buffered text from r->pos on
    // (scan_decide_lines_with), writing names to out.
    size_t (*decide_lines)(scan_reader* r, list_output* out);
    scan_search search;
};

// The forms this build holds, the fastest first; the plain form, last,
// runs on every machine.
extern const scan_form scan_forms[];
extern const size_t scan_form_count;

// An include line whose name goes the careful way.
struct scan_line {
    const unsigned char* end;  // its LF
    const char* name;          // the bytes between its first two quotes
    uint32_t length;           // the name's bytes, at most 30
};

// What scan_decide_line tells of a line.
enum scan_decision {
    scan_undecided,  // the look cannot tell: the line needs the exact path
    scan_no_name,    // an include line without two quotes
    scan_named,      // an include line with a name
};

// Decides the include line whose directive the '#' at p opens, from one
// look at the 32 bytes there, in the text that ends at text_end: sets *end
// to its LF and, for a name, its first two quotes at p + *first and p +
// *second and whether the name between is plain (every byte of it, its
// first too, goes into the list as it stands) in *plain. The look cannot
// tell when no LF is in it, or a stop byte stands before the LF but a CR
// right before it, which is dropped with it.
template<class form>
HDRSCAN_ALWAYS_INLINE scan_decision scan_decide_line(const unsigned char* p, const unsigned char* text_end,
    const typename form::setup& s, const unsigned char** end, uint32_t* first, uint32_t* second, bool* plain)
{
    scan_window w = form::window_at(p, s);
    uint32_t lf = w.line_end;
    uint32_t first_lf = lf & (0u - lf);
    uint32_t before = first_lf - 1;  // the bytes before the LF, all when there is none
    uint32_t stop = w.stop & before;
    uint32_t quote = w.quote & before;
    if (!lf)
        return scan_undecided;
    // Through unsigned, so the index widens without a sign.
    *end = p + static_cast<uint32_t>(__builtin_ctz(lf));
    if (stop != 0 && (stop != first_lf >> 1 || (*end)[-1] != scan_cr))
        return scan_undecided;
    // The look may read past the text, and what stands there is not its.
    if (*end >= text_end)
        return scan_undecided;
    uint32_t later = quote & (quote - 1);
    if (!later)
        return scan_no_name;
    *first = static_cast<uint32_t>(__builtin_ctz(quote));
    *second = static_cast<uint32_t>(__builtin_ctz(later));
    // After an empty name comes its closing quote, which passes the test of
    // the first byte.
    *plain = !form::name_has_odd(w, p, *first, *second, s) && list_plain_first(p[*first + 1]);
    return scan_named;
}

// What the '#' at p opens, in the text that ends at text_end: 1 when the
// directive stands whole after it, 0 when none does (the search goes on),
// -1 when only the exact path can tell (the text's end or a CR comes
// first). The common directive is told by one compare, and most '#' that
// open none by the byte after them. The stop at text_end needs no test of
// its own: whatever follows it, either it opens no whole directive before
// the end, or no line of it ends before the end.
HDRSCAN_ALWAYS_INLINE int scan_hash_opens(const unsigned char* p, const unsigned char* text_end)
{
    if (scan_directive_word_at(scan_load8(p)))
        return 1;
    if (!(scan_line_classes.of[p[1]] & scan_class_after_hash) && p + 1 < text_end)
        return 0;
    ptrdiff_t d =
        scan_directive_length(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(text_end));
    return d > 0 ? 1 : d == 0 ? 0 : -1;
}

// Tells whether the line test may take the line whose '#' is at p, after
// start (a piece start) and not right after an LF: where it starts at
// start, or after an LF, within scan_lead_limit bytes before p, with no
// quote or stop byte between.
HDRSCAN_ALWAYS_INLINE bool scan_lead_is_plain(const unsigned char* start, const unsigned char* p)
{
    const unsigned char* from =
        static_cast<size_t>(p - start) < scan_lead_limit ? start : p - scan_lead_limit;
    const unsigned char* q = p;
    while (
        q > from && q[-1] != scan_lf && !(scan_line_classes.of[q[-1]] & (scan_class_quote | scan_class_stop)))
        --q;
    return q == start || q[-1] == scan_lf;
}

// Writes the name (length bytes, from a line of the buffered text) to both
// outputs the careful way, through list_write_name, lowered where names
// ignore case: between the commit of what was put before at (when room)
// and a new reservation of room for the left bytes, which sets *next.
// Returns whether that room is made and names may be put there.
HDRSCAN_NOINLINE bool scan_write_name(list_output* out, const char* name, size_t length, bool room,
    unsigned char* at, size_t left, unsigned char** next);

// Where the include line test stands in a read buffer, between the runs
// of lines it decides in a row.
struct scan_run {
    const unsigned char* text;      // the buffered text
    const unsigned char* text_end;  // its end, where the stop '#' stands
    const unsigned char* start;     // a piece start; every line before it is decided
    const unsigned char* scan;      // where the search for '#' goes on
    unsigned char* put;             // where the next plain name goes, while room
    bool room;                      // the outputs have room reserved for the names
    bool careful;                   // the run stopped at line, whose name goes the careful way
    scan_line line;
};

// The lines scan_decide_line decides one after another from run's start
// and scan on, putting each plain name at run's put where room is: a loop
// that calls nothing, so that the form's constants stay in registers.
// Returns the '#' it cannot decide, the Ctrl-Z, or the stop at text_end;
// run's start, scan and put are then past every line it decided. A decided
// line whose name must go the careful way ends the loop too: then careful
// is set, line holds it, and its '#' is returned. Made out of line for
// each form and each value of run's room, so that its registers are its
// own and it tests room for no name.
template<class form, bool room>
HDRSCAN_ALWAYS_INLINE const unsigned char* scan_decide_run(scan_run* run, const typename form::setup& made)
{
    // A copy of its own, which no store of the loop can reach: so it stays
    // in registers.
    const typename form::setup setup = made;
    const unsigned char* const text_end = run->text_end;
    const unsigned char* start = run->start;
    const unsigned char* scan = run->scan;
    unsigned char* put = run->put;
    const unsigned char* p;
    for (;;) {
        // Where includes come thick, the next line starts with one: that is
        // tried before the search.
        if (*scan == '#') {
            p = scan;
        } else {
            p = form::next_hash_or_end(scan, setup);
            if (*p == scan_ctrl_z)
                break;
        }
        int opens = scan_hash_opens(p, text_end);
        if (opens == 0) {
            scan = p + 1;
            continue;
        }
        if (opens < 0 || (p != start && p[-1] != scan_lf && !scan_lead_is_plain(start, p)))
            break;
        const unsigned char* end;
        uint32_t first, second;
        bool plain;
        scan_decision decided = scan_decide_line<form>(p, text_end, setup, &end, &first, &second, &plain);
        if (decided == scan_undecided)
            break;
        if (decided == scan_named) {
            const char* name = reinterpret_cast<const char*>(p) + first + 1;
            uint32_t length = second - first - 1;
            // Both quotes stand in one look: told so, the compiler drops
            // the copy of long names.
            if (length > 30)
                __builtin_unreachable();
            if (!room || !plain) {
                run->careful = true;
                run->line = {end, name, length};
                break;
            }
            put = text_put_word_by<form::template copy<text_spare>>(put, name, length);
        }
        start = end + 1;
        scan = start;
    }
    run->start = start;
    run->scan = scan;
    run->put = put;
    return p;
}

// The include line test over the text in r's buffer from r->pos on, which
// must be where a piece starts. Each include line that scan_decide_line
// can decide, and whose start scan_lead_is_plain takes, it decides, writing
// its name to out; it stops at the first '#' of a directive it cannot
// decide so, at a Ctrl-Z or at the end of the buffered text, and returns
// that index. r's position is then the start of the piece it stands in or
// an earlier piece start, and no byte before it holds Ctrl-Z or begins a
// directive the exact path has not decided. with_room and without_room
// are scan_decide_run for form and each value of room, made out of line.
// Made once for each form.
template<class form>
inline size_t scan_decide_lines_with(scan_reader* r, list_output* out,
    const unsigned char* (*with_room)(scan_run* run, const typename form::setup& setup),
    const unsigned char* (*without_room)(scan_run* run, const typename form::setup& setup))
{
    const typename form::setup setup = form::make();
    scan_run run;
    run.text = scan_reader_text(r);
    run.text_end = run.text + r->len;
    run.start = run.text + r->pos;
    run.scan = run.start;
    // A name and its blank are never longer than the line they come from,
    // and the two outputs grow by the same bytes: one reservation for the
    // whole buffer spares a test for each name.
    run.put = nullptr;
    run.room = !plat_names_ignore_case && text_pair_reserve(&out->outputs, r->len - r->pos, &run.put);
    const unsigned char* p;
    for (;;) {
        run.careful = false;
        p = run.room ? with_room(&run, setup) : without_room(&run, setup);
        if (!run.careful)
            break;
        const scan_line& line = run.line;
        run.room = scan_write_name(out, line.name, line.length, run.room, run.put,
            static_cast<size_t>(run.text_end - line.end), &run.put);
        run.start = line.end + 1;
        run.scan = run.start;
    }
    if (run.room)
        text_pair_commit(&out->outputs, run.put);
    scan_reader_decided(r, static_cast<size_t>(run.start - run.text));
    return static_cast<size_t>(p - run.text);
}

#endif
