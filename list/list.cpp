// The list's entries and the forms of their names. The tests hold every
// byte of these rules to what GNU make and BSD make read back.
#include "list/list.h"

#include <string.h>

#include "text/shown.h"

namespace {

// Tells whether name starts with a '.' that is not that of "./" or "../"
// (or their DOS forms with '\\'): BSD make reads such a name as one of its
// special sources (".WAIT", ".PHONY", whose words change between
// versions), and wmake as a directive or a suffix rule, dropping it or the
// part before its '/'.
bool starts_with_special_dot(const char* name, size_t length)
{
    if (length == 0 || name[0] != '.')
        return false;
    size_t dots = length >= 2 && name[1] == '.' ? 2 : 1;
    return !(length > dots && (name[dots] == '/' || name[dots] == '\\'));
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

// Writes a name that list_check let through (length bytes) to w as it
// stands; with shown, as text_shown_form shows it on a terminal. The bytes
// between two that take a form of their own go out as one run.
void write_form(text_writer* w, const char* name, size_t length, bool shown)
{
    size_t run = 0;  // the first byte not yet written
    for (size_t i = 0; i < length; ++i) {
        if (shown && static_cast<unsigned char>(name[i]) > 0x7f) {
            // A character is shown whole or escaped byte by byte; it is
            // judged from its first byte with the rest of the name after it.
            size_t end = i + 1;
            while (end < length && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80 && end - i < 4)
                ++end;
            char piece[4 * 4 + 1];
            size_t k = text_shown_form(name + i, end - i, true, piece, sizeof piece);
            text_write_bytes(w, name + run, i - run);
            text_write_bytes(w, piece, k);
            i = end - 1;
            run = end;
        }
    }
    text_write_bytes(w, name + run, length - run);
}

// Keeps a note that name (length bytes) of the given kind was left out, or
// counts it lost where the notes have no room for it.
void note(list_output* out, const char* name, size_t length, list_name_kind kind, list_refusal refusal)
{
    const size_t most = list_note_name_max;
    size_t keep = length < most ? length : most;
    if (out->note_count == plat_notes_max || plat_notes_size - out->note_bytes < keep) {
        ++out->notes_lost;
        return;
    }
    HDRSCAN_CHECK(out->note_count < plat_notes_max && out->note_bytes + keep <= sizeof out->note_names);
    list_note* n = &out->notes[out->note_count++];
    n->refusal = refusal;
    n->kind = kind;
    n->cut = keep < length;
    n->length = static_cast<unsigned short>(keep);
    n->at = static_cast<unsigned short>(out->note_bytes);
    memcpy(out->note_names + out->note_bytes, name, keep);
    out->note_bytes += keep;
}

// Empties the notes: none kept, none counted lost.
void forget_notes(list_output* out)
{
    out->note_count = 0;
    out->note_bytes = 0;
    out->notes_lost = 0;
}

}  // namespace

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
        return "make would read it as a special target";
    case list_comment:
        return "make would read it as a comment";
    case list_endless:
        return "make would never finish reading it";
    case list_directive:
        return "make would read it as a directive";
    case list_pattern:
        return "make would read it as a pattern";
    }
    return "make would misread it";
}

list_refusal list_check(const char* name, size_t length, list_name_kind kind)
{
    const bool object = kind == list_name_kind::object;
    for (size_t i = 0; i < length; ++i) {
        unsigned char k = list_bytes.of[static_cast<unsigned char>(name[i])];
        if (k == list_fits)
            continue;
        if (k < list_byte_tilde)
            return static_cast<list_refusal>(k);
        if (k == list_byte_tilde && i == 0)
            return list_home;
        if (k == list_byte_backslash && i + 1 == length)
            return list_backslash;
        if (k == list_byte_percent && object)
            return list_pattern;
        if (k == list_byte_bang && object)
            return list_rule;
        if (k == list_byte_bang && i == 0)
            return list_directive;
    }
    if (starts_with_special_dot(name, length))
        return list_special;
    return list_fits;
}

void list_attach(list_output* out, text_writer* console, text_writer* list_file, bool console_terminal)
{
    out->outputs = {console, list_file};
    out->console_terminal = console_terminal;
    forget_notes(out);
}

bool list_begin_entry(list_output* out, const char* object_name, size_t length)
{
    forget_notes(out);
    list_refusal refusal = list_check(object_name, length, list_name_kind::object);
    if (refusal != list_fits) {
        note(out, object_name, length, list_name_kind::object, refusal);
        return false;
    }
    write_form(out->outputs.console, object_name, length, out->console_terminal && plat_console_utf8 != 0);
    text_write_bytes(out->outputs.console, ":\t", 2);
    write_form(out->outputs.list, object_name, length, false);
    text_write_bytes(out->outputs.list, ":\t", 2);
    return true;
}

void list_write_name(list_output* out, const char* name, size_t length)
{
    if (list_name_is_plain(name, length)) {
        text_pair_write_word(&out->outputs, name, length);
        return;
    }
    list_refusal refusal = list_check(name, length, list_name_kind::include);
    if (refusal != list_fits) {
        note(out, name, length, list_name_kind::include, refusal);
        return;
    }
    bool shown = out->console_terminal && plat_console_utf8 != 0 && holds_high_byte(name, length);
    write_form(out->outputs.console, name, length, shown);
    text_write_bytes(out->outputs.console, " ", 1);
    write_form(out->outputs.list, name, length, false);
    text_write_bytes(out->outputs.list, " ", 1);
}

void list_end_entry(list_output* out)
{
    text_write(out->outputs.console, "\n");
    text_write(out->outputs.list, "\n\n");
}
