// A reference reading of the text-stream and piece rules, written for
// clarity rather than speed; the tests and the fuzzer hold the production
// reader and scanner to it. It needs nothing but the standard library.
#ifndef HDRSCAN_TESTS_REFERENCE_H
#define HDRSCAN_TESTS_REFERENCE_H

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

// The pieces of bytes: CR dropped and the byte after it taken as it is,
// Ctrl-Z ending the text, each piece ending after an LF or at limit bytes.
std::vector<std::string> reference_pieces(const std::string& bytes, size_t limit = 254);

// The pieces of bytes (as reference_pieces gives them) that hold word: its
// first byte as it stands, any blanks and tabs, then the rest (lower-case
// letters) in either case.
std::vector<std::string> reference_pieces_holding(const std::string& bytes, const std::string& word);

// The include names of bytes: each piece cut at its first zero byte; one
// holding "#include" (blanks and tabs allowed after the '#', the letters in
// either case) gives the text between its first double quote and the next
// one, lowercased with fold_case.
std::vector<std::string> reference_names(const std::string& bytes, bool fold_case);

// The bytes an entry holds for name: the name itself where GNU make, BSD
// make and wmake all read it back as that one file name, or nothing when
// one of them would not and the name is left out. object is for an entry's
// object name, which make reads as a target.
std::optional<std::string> reference_list_form(const std::string& name, bool object);

// The entry of object_name and its include names, up to and without its
// line ends, as the list file and a redirected console hold it: the names
// left out are missing; an object name left out gives no entry (nothing).
std::optional<std::string> reference_entry(
    const std::string& object_name, const std::vector<std::string>& names);

#endif
