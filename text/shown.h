// What a person is shown on a terminal: names come from sources and
// directories that may hold any byte, and a terminal obeys some of them.
#ifndef HDRSCAN_TEXT_SHOWN_H
#define HDRSCAN_TEXT_SHOWN_H

#include <stddef.h>

// Writes into shown (size bytes, at least 5) the length bytes of name as a
// person may safely see them on a terminal, zero-terminated: a control byte
// as "\ooo"; with utf8, also each byte above 127 that is not part of a
// character of UTF-8 past U+009F (the C1 controls, which a terminal obeys,
// are U+0080 to U+009F). Stops before a byte whose form no longer fits.
// Returns the bytes written.
size_t text_shown_form(const char* name, size_t length, bool utf8, char* shown, size_t size);

// The bytes of the character that starts name (length bytes, at least
// one): 1 to 4 for a character of UTF-8 or a byte below 0x80, 0 for a byte
// that begins no character or one that breaks off.
size_t text_utf8_length(const char* name, size_t length);

#endif
