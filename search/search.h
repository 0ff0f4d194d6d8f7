// The source search: the entries of the current directory that match a
// DOS wildcard pattern, one at a time, in the manner of DOS Find First and
// Find Next, over the platform's directory listing.
#ifndef HDRSCAN_SEARCH_H
#define HDRSCAN_SEARCH_H

#include <stddef.h>

#include "platform/platform.h"

// Bytes of the kept listing behind search_expect: each kept entry takes its
// name's length plus one. The one segment of a DOS program has no room for
// it: one byte holds no entry, so there every search lists the directory.
#if defined(HDRSCAN_DOS)
enum { search_keep_size = 1 };
#else
enum { search_keep_size = 256 * 1024 };
#endif

// What search_first and search_next return.
enum {
    search_none = 0,      // no (further) entry matches; the search is over
    search_found = 1,     // an entry was found; its name is in found_path
    search_bad_name = 2,  // a matching entry's name cannot be given whole: found_path
                          // holds its likeness and search_error() the reason; the
                          // search goes on with search_next
};

// The entries of one listing kept for the search announced by search_expect:
// listing a big directory costs the system far more than matching its names,
// and the driver lists the same directory once per source extension.
struct kept_listing {
    int state;                       // where the kept listing stands (see search.cpp)
    char pattern[80];                // the announced search's pattern, zero-terminated
    size_t used;                     // bytes of entries in use
    char entries[search_keep_size];  // per entry: its name and a zero
};

// One search under way at a time, and what it found last. The caller owns
// it; search_init prepares it once.
struct search_state {
    plat_dir dir;                        // the listing under way
    int active;                          // 1 while the search may yield more
    int replaying;                       // 1 while the search is answered from the kept listing
    size_t replay_pos;                   // next kept entry while replaying
    int error;                           // the error code behind the last failure, else 0
    int failed;                          // 1 when the directory could not be read to its end
    char search_spec[80];                // the pattern of the search under way, zero-terminated
    char found_path[plat_name_max + 1];  // its name, zero-terminated; empty until one is found
    kept_listing kept;
};

// Prepares s: no search active, found_path empty.
void search_init(search_state* s);

// Starts a new search for spec (zero-terminated, at most 79 characters; a
// longer one finds nothing), abandoning any search under way. Returns
// search_found (the name in found_path), search_bad_name, or search_none;
// found_path then keeps what it held.
int search_first(search_state* s, const char* spec);

// Continues the search of the last search_first; returns as search_first
// does. Without an active search it returns search_none.
int search_next(search_state* s);

// Announces that the search after the next search_first will be for spec
// (zero-terminated, at most 79 characters), so that one listing of the
// directory can serve both. What the searches yield is the same either way,
// but for entries made between the two.
void search_expect(search_state* s, const char* spec);

// The error code of the last search call that failed: a directory that
// could not be read (search_failed(s) is then 1), or a bad name. 0 if none.
int search_error(const search_state* s);

// Tells whether the last search ended because the directory could not be
// read to its end; it has then returned search_none like one that found
// nothing, so callers that care ask here.
int search_failed(const search_state* s);

// Tells whether name matches the DOS wildcard pattern: both are split at
// their last '.' into base and extension, each field is matched with '?'
// (one character or none at the field's end) and '*' (the rest of the field),
// ASCII letters without regard to case, fields of any length in full.
// Returns 1 on a match, else 0. Both strings are zero-terminated.
int wildcard_match(const char* pattern, const char* name);

#endif
