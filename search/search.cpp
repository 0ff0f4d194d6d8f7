// The source search. A search is answered either by a listing of the
// directory, filtered by the wildcard and attribute rules, or by the names
// that the previous listing kept for it; both give the same names in the
// same order, but for entries made between the two searches.
#include "search/search.h"

#include <string.h>

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Matches one field (base or extension) of a name against the same field of
// a pattern; the lengths are given because fields are not zero-terminated.
bool match_field(const char* pattern, size_t pattern_len, const char* name, size_t name_len)
{
    size_t j = 0;
    for (size_t i = 0; i < pattern_len; ++i) {
        char p = pattern[i];
        if (p == '*')
            return true;
        if (p == '?') {
            // DOS pads a field with blanks, and '?' matches a blank too.
            if (j < name_len)
                ++j;
            continue;
        }
        if (j == name_len || fold(p) != fold(name[j]))
            return false;
        ++j;
    }
    return j == name_len;
}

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

// Copies the zero-terminated spec into to (plat_spec_size bytes); false
// when it does not fit, since a cut pattern would match other names.
bool take_spec(char* to, const char* spec)
{
    size_t n = strlen(spec);
    if (n >= plat_spec_size)
        return false;
    memcpy(to, spec, n + 1);
    return true;
}

// Tells whether an entry of kind is yielded: plain files and directories,
// as DOS's search with the directory attribute gives them, and links that
// lead nowhere, whose failed open then tells the user of a source that is
// missing. Entries of another kind (FIFOs, sockets, devices) stand for
// DOS's system files: opening a FIFO would block the run.
bool yielded(plat_kind kind)
{
    return kind == plat_kind_file || kind == plat_kind_directory || kind == plat_kind_broken;
}

// Keeps the name (length bytes) of an entry. One that does not fit, or
// that cannot be given whole, spoils what is kept: names with gaps cannot
// stand in for a listing, and kept names have no room for a reason.
void keep(search_kept* k, const plat_entry* entry)
{
    if (entry->error || entry->length + 1 > sizeof k->names - k->used) {
        k->spec[0] = 0;
        return;
    }
    memcpy(k->names + k->used, entry->name, entry->length + 1);
    k->used += entry->length + 1;
    HDRSCAN_CHECK(k->used <= sizeof k->names);
}

// Copies name (length bytes and a zero) into found_name, which holds the
// longest name the platform gives.
void set_found_name(search_state* s, const char* name, size_t length)
{
    memcpy(s->found_name, name, length + 1);
}

bool next_kept(search_state* s, int* error)
{
    const search_kept* k = &s->kept;
    *error = 0;
    if (s->next_kept >= k->used) {
        s->source = search_over;
        return false;
    }
    const char* name = k->names + s->next_kept;
    size_t n = strlen(name);
    s->next_kept += n + 1;
    set_found_name(s, name, n);
    return true;
}

bool next_listed(search_state* s, int* error)
{
    search_kept* k = &s->kept;
    // One entry at a time, on the stack: it is only looked at here.
    plat_entry entry;
    for (;;) {
        if (!plat_dir_next(&s->dir, &entry, error)) {
            s->source = search_over;
            // Only a listing that ran to its end has kept every match.
            k->whole = *error == 0 && k->spec[0] != 0;
            return false;
        }
        if (entry.hidden)
            continue;
        // The name is tested before anything costs a system call, so a big
        // directory with few sources costs one listing step per entry.
        bool wanted = search_wildcard_match(s->spec, entry.name);
        bool to_keep = k->spec[0] && search_wildcard_match(k->spec, entry.name);
        if (!(wanted || to_keep) || !yielded(plat_entry_kind(&s->dir, &entry)))
            continue;
        if (to_keep)
            keep(k, &entry);
        if (wanted) {
            set_found_name(s, entry.name, entry.length);
            *error = entry.error;
            return true;
        }
    }
}

}  // namespace

bool search_wildcard_match(const char* pattern, const char* name)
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

void search_init(search_state* s)
{
    s->source = search_over;
    s->dir = plat_dir {};
    s->next_kept = 0;
    s->spec[0] = 0;
    s->found_name[0] = 0;
    s->kept.spec[0] = 0;
    s->kept.whole = false;
    s->kept.used = 0;
}

bool search_first(search_state* s, const char* spec, const char* then, int* error)
{
    plat_dir_close(&s->dir);
    s->source = search_over;
    *error = 0;
    // Only a listing that ran to its end has kept every match; one that was
    // abandoned has missed some.
    search_kept* k = &s->kept;
    bool answered_by_kept = k->whole && strcmp(spec, k->spec) == 0;
    k->whole = false;
    k->spec[0] = 0;
    if (!take_spec(s->spec, spec)) {
        s->spec[0] = 0;
        return false;
    }
    if (answered_by_kept) {
        // The names stay where they are, and this search keeps none.
        s->source = search_from_kept;
        s->next_kept = 0;
        return next_kept(s, error);
    }
    if (then && take_spec(k->spec, then))
        k->used = 0;
    if (!plat_dir_open(&s->dir, error))
        return false;
    s->source = search_from_listing;
    return next_listed(s, error);
}

bool search_next(search_state* s, int* error)
{
    switch (s->source) {
    case search_from_listing:
        return next_listed(s, error);
    case search_from_kept:
        return next_kept(s, error);
    case search_over:
        break;
    }
    *error = 0;
    return false;
}
