#include "search/search.h"

#include <string.h>

namespace {

// Where the kept listing stands.
enum {
    keep_none,       // nothing kept, nothing announced
    keep_armed,      // announced: the next search_first gathers
    keep_gathering,  // the listing under way keeps what matches the announced pattern
    keep_complete,   // that listing ran to its end and everything fit
};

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

// Copies the zero-terminated text into buffer (80 bytes); 0 when it does
// not fit, since a cut pattern would match other names.
int take_pattern(char* buffer, const char* text)
{
    size_t n = strlen(text);
    if (n >= 80)
        return 0;
    memcpy(buffer, text, n + 1);
    return 1;
}

// Tells whether an entry of kind is yielded: plain files and directories,
// as DOS's search with the directory attribute gives them. Entries that
// are neither (FIFOs, sockets, devices, dangling links) stand for DOS's
// system files: opening a FIFO would block the run.
int yielded(plat_kind kind)
{
    return kind == plat_kind_file || kind == plat_kind_directory;
}

// Adds an entry to the kept listing; one that does not fit spoils it, since
// a listing with gaps cannot stand in for a real one. Bad names spoil it
// too: a replay has no room for their reasons.
void keep_entry(kept_listing* k, const char* name, size_t length)
{
    if (length + 1 > sizeof k->entries - k->used) {
        k->state = keep_none;
        return;
    }
    memcpy(k->entries + k->used, name, length + 1);
    k->used += length + 1;
}

int found(search_state* s, const char* name, size_t length, int result)
{
    // found_path holds the longest name the platform gives.
    memcpy(s->found_path, name, length + 1);
    return result;
}

int next_kept(search_state* s)
{
    kept_listing* k = &s->kept;
    if (s->replay_pos >= k->used) {
        s->replaying = 0;
        s->active = 0;
        return search_none;
    }
    const char* name = k->entries + s->replay_pos;
    size_t n = strlen(name);
    s->replay_pos += n + 1;
    return found(s, name, n, search_found);
}

int next_match(search_state* s)
{
    kept_listing* k = &s->kept;
    // One entry at a time, on the stack: it is only looked at here.
    plat_entry entry;
    for (;;) {
        int error = 0;
        if (!plat_dir_next(&s->dir, &entry, &error)) {
            s->active = 0;
            if (error) {
                if (k->state == keep_gathering)
                    k->state = keep_none;
                s->error = error;
                s->failed = 1;
                return search_none;
            }
            if (k->state == keep_gathering)
                k->state = keep_complete;
            return search_none;
        }
        if (entry.hidden)
            continue;
        // The name is tested before anything costs a system call, so a big
        // directory with few sources costs one listing step per entry.
        int wanted = wildcard_match(s->search_spec, entry.name);
        int keep = k->state == keep_gathering && wildcard_match(k->pattern, entry.name);
        if (!wanted && !keep)
            continue;
        if (!yielded(plat_entry_kind(&s->dir, &entry)))
            continue;
        if (keep) {
            if (entry.error)
                k->state = keep_none;
            else
                keep_entry(k, entry.name, entry.length);
        }
        if (wanted) {
            if (entry.error) {
                s->error = entry.error;
                return found(s, entry.name, entry.length, search_bad_name);
            }
            return found(s, entry.name, entry.length, search_found);
        }
    }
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

void search_init(search_state* s)
{
    s->dir = plat_dir {};
    s->active = 0;
    s->replaying = 0;
    s->replay_pos = 0;
    s->error = 0;
    s->failed = 0;
    s->search_spec[0] = 0;
    s->found_path[0] = 0;
    s->kept.state = keep_none;
    s->kept.used = 0;
    s->kept.pattern[0] = 0;
}

int search_first(search_state* s, const char* spec)
{
    plat_dir_close(&s->dir);
    s->active = 0;
    s->replaying = 0;
    s->error = 0;
    s->failed = 0;
    // A listing still gathering was abandoned before its end and has missed
    // entries; only a complete one may answer.
    kept_listing* k = &s->kept;
    int announced = k->state;
    k->state = keep_none;
    if (!take_pattern(s->search_spec, spec)) {
        s->search_spec[0] = 0;
        return search_none;
    }
    s->active = 1;
    if (announced == keep_complete && strcmp(spec, k->pattern) == 0) {
        s->replaying = 1;
        s->replay_pos = 0;
        return next_kept(s);
    }
    int error = 0;
    if (!plat_dir_open(&s->dir, &error)) {
        s->active = 0;
        s->error = error;
        s->failed = 1;
        return search_none;
    }
    if (announced == keep_armed) {
        k->state = keep_gathering;
        k->used = 0;
    }
    return next_match(s);
}

int search_next(search_state* s)
{
    if (!s->active)
        return search_none;
    return s->replaying ? next_kept(s) : next_match(s);
}

void search_expect(search_state* s, const char* spec)
{
    kept_listing* k = &s->kept;
    if (!take_pattern(k->pattern, spec)) {
        k->state = keep_none;
        return;
    }
    k->state = keep_armed;
}

int search_error(const search_state* s)
{
    return s->error;
}

int search_failed(const search_state* s)
{
    return s->failed;
}
