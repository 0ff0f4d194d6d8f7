// The source search: the entries of the current directory that match a
// DOS wildcard pattern, one at a time, in the manner of DOS Find First and
// Find Next, over the platform's directory listing. One listing can serve
// two searches: while it yields the matches of one pattern it keeps those
// of the pattern to be searched next, since listing a big directory costs
// the system far more than matching its names.
#ifndef HDRSCAN_SEARCH_H
#define HDRSCAN_SEARCH_H

#include <stddef.h>

#include "platform/platform.h"

// The names that the listing under way, or the last one, keeps for the
// search to come.
struct search_kept {
    char spec[plat_spec_size];   // the pattern they match; empty when nothing is kept
    bool whole;                  // the listing ran to its end, and every match fit in names
    size_t used;                 // bytes of names in use
    char names[plat_keep_size];  // each name and a zero, in listing order
};

// Where the search under way takes its entries from.
enum search_source {
    search_over,          // nowhere: no search is under way
    search_from_listing,  // a listing of the directory, in dir
    search_from_kept,     // the names that the last listing kept, from next_kept on
};

// One search under way at a time, and what it found last. The caller owns
// it; search_init prepares it once.
struct search_state {
    search_source source;
    plat_dir dir;                        // the listing, while source is search_from_listing
    size_t next_kept;                    // offset in kept.names, while source is search_from_kept
    char spec[plat_spec_size];           // the pattern of the search under way, zero-terminated
    char found_name[plat_name_max + 1];  // the entry found last, zero-terminated; empty until one is
    search_kept kept;
};

// Prepares s: no search under way, found_name empty, nothing kept.
void search_init(search_state* s);

// Starts a search for spec (zero-terminated; one of plat_spec_size bytes
// or more finds nothing), abandoning any search under way. When the last
// search's listing ran to its end keeping the matches of spec, they answer
// it; otherwise it lists the directory, keeping on the way the matches of
// then (zero-terminated, or null for none). Returns as search_next does.
bool search_first(search_state* s, const char* spec, const char* then, int* error);

// Gives the next entry of the search under way, in the order the directory
// holds them. Returns true (DOS's 1) when one was found: its name is in
// found_name, and *error is 0, or the reason its name cannot be given
// whole (found_name then holds it as near as it can be written, and the
// search goes on). Returns false (DOS's 0) when none is left: the search is
// over, found_name as it was, and *error is 0, or the reason the directory
// could not be read to its end (the search has missed entries). Without a
// search under way it returns false with *error 0.
bool search_next(search_state* s, int* error);

// Tells whether name matches the DOS wildcard pattern: both are split at
// their last '.' into base and extension, each field is matched with '?'
// (one character or none at the field's end) and '*' (the rest of the field),
// ASCII letters without regard to case, fields of any length in full.
// Both strings are zero-terminated.
bool search_wildcard_match(const char* pattern, const char* name);

#endif
