// The list's entries and the forms of their names. The tests hold every
// byte of these rules to what GNU make and BSD make read back.
#include "list/list.h"

#include <string.h>

namespace {

// What a byte means inside a name: a refusal (list_fits for a byte that
// stands as it is), or one of the kinds below for a byte whose meaning
// depends on where it stands or on the kind of name.
enum : unsigned char {
    byte_escaped = 0x80,  // '#': written "\#"
    byte_tilde,           // '~': refused first, plain elsewhere
    byte_backslash,       // '\': refused last or before '#'
    byte_percent,         // '%': refused in an object name
    byte_bang,            // '!': refused in an object name
};

struct byte_table {
    unsigned char of[256];
};

constexpr byte_table make_kinds()
{
    byte_table t {};
    for (int c = 0; c < 0x20; ++c)
        t.of[c] = list_control;
    t.of[0x7f] = list_control;
    t.of[static_cast<unsigned char>(' ')] = list_blank;
    t.of[static_cast<unsigned char>('$')] = list_variable;
    for (const char* c = ":;=|"; *c; ++c)
        t.of[static_cast<unsigned char>(*c)] = list_rule;
    for (const char* c = "*?[{"; *c; ++c)
        t.of[static_cast<unsigned char>(*c)] = list_wildcard;
    t.of[static_cast<unsigned char>('(')] = list_archive;
    t.of[static_cast<unsigned char>('#')] = byte_escaped;
    t.of[static_cast<unsigned char>('~')] = byte_tilde;
    t.of[static_cast<unsigned char>('\\')] = byte_backslash;
    t.of[static_cast<unsigned char>('%')] = byte_percent;
    t.of[static_cast<unsigned char>('!')] = byte_bang;
    return t;
}

constexpr byte_table kinds = make_kinds();

constexpr byte_table make_plain()
{
    byte_table t {};
    // Bytes above 127 go into the list as they are, but a terminal may
    // have to see them escaped.
    for (int c = 0; c < 0x80; ++c)
        t.of[c] = kinds.of[c] == list_fits;
    return t;
}

constexpr byte_table plain = make_plain();

// Tells whether name is one of BSD make's special sources (".WAIT",
// ".PHONY", ".USE" and the rest): a '.' and capitals or '_' alone. The
// words it knows change between versions, so the whole shape is refused.
bool is_special_source(const char* name, size_t length)
{
    if (length < 2 || name[0] != '.')
        return false;
    for (size_t i = 1; i < length; ++i) {
        if (!((name[i] >= 'A' && name[i] <= 'Z') || name[i] == '_'))
            return false;
    }
    return true;
}

// Tells whether any of the length bytes at name is above 127.
bool holds_high_byte(const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) > 0x7f)
            return true;
    }
    return false;
}

// Writes the list form of a name that list_check let through (length
// bytes) to w; with shown, as list_shown_form shows it on a terminal. The
// bytes between two that take a form of their own go out as one run.
void write_form(text_writer* w, const char* name, size_t length, bool shown)
{
    size_t run = 0;  // the first byte not yet written
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '#') {
            text_write_bytes(w, name + run, i - run);
            text_write_bytes(w, "\\#", 2);
            run = i + 1;
        } else if (shown && static_cast<unsigned char>(name[i]) > 0x7f) {
            // A character is shown whole or escaped byte by byte; it is
            // judged from its first byte with the rest of the name after it.
            size_t end = i + 1;
            while (end < length && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80 && end - i < 4)
                ++end;
            char piece[4 * 4 + 1];
            size_t k = list_shown_form(name + i, end - i, true, piece, sizeof piece);
            text_write_bytes(w, name + run, i - run);
            text_write_bytes(w, piece, k);
            i = end - 1;
            run = end;
        }
    }
    text_write_bytes(w, name + run, length - run);
}

// Keeps a note that name (length bytes) of the given kind was left out.
void note(list_output* out, const char* name, size_t length, list_name_kind kind, list_refusal refusal)
{
    const size_t most = list_note_name_max;
    size_t keep = length < most ? length : most;
    if (list_notes_size - out->notes_used < 5 + keep) {
        ++out->notes_lost;
        return;
    }
    HDRSCAN_CHECK(out->notes_used + 5 + keep <= sizeof out->notes);
    unsigned char* at = out->notes + out->notes_used;
    at[0] = refusal;
    at[1] = static_cast<unsigned char>(kind);
    at[2] = keep < length;
    at[3] = static_cast<unsigned char>(keep >> 8);
    at[4] = static_cast<unsigned char>(keep & 0xff);
    memcpy(at + 5, name, keep);
    out->notes_used += 5 + keep;
}

// The length of the UTF-8 character that starts with the first of the n
// bytes at s when it is well formed (no overlong form, no surrogate, at
// most U+10FFFF); 0 when it is not.
size_t utf8_length(const unsigned char* s, size_t n)
{
    unsigned char c = s[0];
    size_t need;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        need = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        need = 2;
        if (c == 0xe0)
            low = 0xa0;
        if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 3;
        if (c == 0xf0)
            low = 0x90;
        if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (n < need + 1 || s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 2; i <= need; ++i) {
        if (s[i] < 0x80 || s[i] > 0xbf)
            return 0;
    }
    return need + 1;
}

}  // namespace

const unsigned char list_plain_byte[256] = {
#define HDRSCAN_ROW(r)                                                                                       \
    plain.of[r], plain.of[r + 1], plain.of[r + 2], plain.of[r + 3], plain.of[r + 4], plain.of[r + 5],        \
        plain.of[r + 6], plain.of[r + 7], plain.of[r + 8], plain.of[r + 9], plain.of[r + 10],                \
        plain.of[r + 11], plain.of[r + 12], plain.of[r + 13], plain.of[r + 14], plain.of[r + 15]
    HDRSCAN_ROW(0x00),
    HDRSCAN_ROW(0x10),
    HDRSCAN_ROW(0x20),
    HDRSCAN_ROW(0x30),
    HDRSCAN_ROW(0x40),
    HDRSCAN_ROW(0x50),
    HDRSCAN_ROW(0x60),
    HDRSCAN_ROW(0x70),
    HDRSCAN_ROW(0x80),
    HDRSCAN_ROW(0x90),
    HDRSCAN_ROW(0xa0),
    HDRSCAN_ROW(0xb0),
    HDRSCAN_ROW(0xc0),
    HDRSCAN_ROW(0xd0),
    HDRSCAN_ROW(0xe0),
    HDRSCAN_ROW(0xf0),
#undef HDRSCAN_ROW
};

const char* list_refusal_text(list_refusal refusal)
{
    switch (refusal) {
    case list_fits:
        return nullptr;
    case list_control:
        return "it holds a control byte";
    case list_blank:
        return "make would read it as two names";
    case list_variable:
        return "make would expand it as a variable";
    case list_rule:
        return "make would read it as a rule";
    case list_wildcard:
        return "make would expand it as a wildcard";
    case list_archive:
        return "make would read it as an archive member";
    case list_home:
        return "make would expand it as a home folder";
    case list_backslash:
        return "make would read its backslash as an escape";
    case list_special:
        return "make would read it as a special source";
    case list_pattern:
        return "make would read it as a pattern";
    }
    return "make would misread it";
}

list_refusal list_check(const char* name, size_t length, list_name_kind kind)
{
    const bool object = kind == list_name_kind::object;
    for (size_t i = 0; i < length; ++i) {
        unsigned char k = kinds.of[static_cast<unsigned char>(name[i])];
        if (k == list_fits)
            continue;
        if (k < byte_escaped)
            return static_cast<list_refusal>(k);
        if (k == byte_tilde && i == 0)
            return list_home;
        if (k == byte_backslash && (i + 1 == length || name[i + 1] == '#'))
            return list_backslash;
        if (k == byte_percent && object)
            return list_pattern;
        if (k == byte_bang && object)
            return list_rule;
    }
    if (is_special_source(name, length))
        return list_special;
    return list_fits;
}

void list_attach(list_output* out, text_writer* console, text_writer* list_file, bool console_terminal)
{
    out->console = console;
    out->list_file = list_file;
    out->console_terminal = console_terminal;
    out->notes_used = 0;
    out->notes_lost = 0;
}

bool list_begin_entry(list_output* out, const char* object_name, size_t length)
{
    out->notes_used = 0;
    out->notes_lost = 0;
    list_refusal refusal = list_check(object_name, length, list_name_kind::object);
    if (refusal != list_fits) {
        note(out, object_name, length, list_name_kind::object, refusal);
        return false;
    }
    write_form(out->console, object_name, length, out->console_terminal && plat_console_utf8 != 0);
    text_write_bytes(out->console, ":\t", 2);
    write_form(out->list_file, object_name, length, false);
    text_write_bytes(out->list_file, ":\t", 2);
    return true;
}

void list_write_name(list_output* out, const char* name, size_t length)
{
    if (list_name_is_plain(name, length)) {
        text_write_word(out->console, name, length);
        text_write_word(out->list_file, name, length);
        return;
    }
    list_refusal refusal = list_check(name, length, list_name_kind::include);
    if (refusal != list_fits) {
        note(out, name, length, list_name_kind::include, refusal);
        return;
    }
    bool shown = out->console_terminal && plat_console_utf8 != 0 && holds_high_byte(name, length);
    write_form(out->console, name, length, shown);
    text_write_bytes(out->console, " ", 1);
    write_form(out->list_file, name, length, false);
    text_write_bytes(out->list_file, " ", 1);
}

bool list_reserve(list_output* out, size_t bytes, unsigned char** at)
{
    // The fixed-size copies of short names write past their blanks.
    bytes += text_read_slack;
    if (!text_reserve(out->console, bytes) || !text_reserve(out->list_file, bytes))
        return false;
    *at = out->console->buffer + out->console->len;
    return true;
}

void list_commit(list_output* out, const unsigned char* at)
{
    const unsigned char* from = out->console->buffer + out->console->len;
    size_t n = static_cast<size_t>(at - from);
    // In whole blocks of the slack that list_reserve added: a few names
    // at a time are the common case, where a call of memcpy costs more
    // than the copy.
    unsigned char* to = out->list_file->buffer + out->list_file->len;
    for (size_t i = 0; i < n; i += text_read_slack)
        text_copy_block(to + i, from + i);
    text_commit(out->console, n);
    text_commit(out->list_file, n);
}

void list_end_entry(list_output* out)
{
    text_write(out->console, "\n");
    text_write(out->list_file, "\n\n");
}

bool list_next_note(const list_output* out, size_t* cursor, list_note* n)
{
    if (*cursor >= out->notes_used)
        return false;
    const unsigned char* at = out->notes + *cursor;
    n->refusal = static_cast<list_refusal>(at[0]);
    n->kind = static_cast<list_name_kind>(at[1]);
    n->cut = at[2] != 0;
    n->length = static_cast<size_t>(at[3]) << 8 | at[4];
    n->name = reinterpret_cast<const char*>(at + 5);
    *cursor += 5 + n->length;
    return true;
}

size_t list_shown_form(const char* name, size_t length, bool utf8, char* shown, size_t size)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = s[i];
        size_t whole = 1;
        bool escape = c < 0x20 || c == 0x7f;
        if (utf8 && c > 0x7f) {
            whole = utf8_length(s + i, length - i);
            // U+0080 to U+009F are the C1 controls, which a terminal obeys.
            escape = whole == 0 || (whole == 2 && c == 0xc2 && s[i + 1] < 0xa0);
            if (whole == 0)
                whole = 1;
            if (escape)
                whole = 1;
        }
        if (escape) {
            if (n + 4 >= size)
                break;
            shown[n++] = '\\';
            shown[n++] = static_cast<char>('0' + (c >> 6));
            shown[n++] = static_cast<char>('0' + ((c >> 3) & 7));
            shown[n++] = static_cast<char>('0' + (c & 7));
        } else {
            if (n + whole >= size)
                break;
            memcpy(shown + n, s + i, whole);
            n += whole;
        }
        i += whole;
    }
    shown[n] = 0;
    return n;
}
