// The source search: the entries of the current directory that match a
// wildcard pattern, one at a time, with one search under way at once.
#ifndef HDRSCAN_SEARCH_H
#define HDRSCAN_SEARCH_H

#include "platform/platform.h"

// The find data area of the current search; only this module touches it.
extern find_record search_record;

// The pattern of the current search ("*.CPP"), zero-terminated, at most 79 characters.
extern char search_spec[80];

// The name of the entry found last, zero-terminated; empty until a search
// has found one. Written only by a successful search_first or search_next.
extern char found_path[plat_name_max + 1];

// Starts a new search for spec (zero-terminated, at most 79 characters),
// abandoning any search under way. Returns 1 when an entry was found (its name
// in found_path), 0 when none was; found_path then keeps what it held.
int search_first(const char* spec);

// Announces that the search after the next search_first will be for spec
// (zero-terminated, at most 79 characters), so that one listing of the
// directory can serve both. What the searches yield is the same either way.
void search_expect(const char* spec);

// Continues the search of the last search_first. Returns 1 when a further
// entry was found (its name in found_path), 0 when none is left.
int search_next(void);

// The errno of a directory read that failed during the last search, 0 when
// the search only ran out of entries. A search that failed has returned 0,
// like one that found nothing, so callers that care ask here.
int search_failure(void);

#endif
