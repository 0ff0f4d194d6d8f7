// The reference reading of the text and piece rules: the plainest form we
// could write, a byte at a time over the whole input, kept apart from the
// production reader so the two can be held against each other.
#include "reference.h"

std::vector<std::string> reference_pieces(const std::string& bytes, size_t limit)
{
    // The text rules first, over the whole input: drop a CR and take the
    // byte after it as it is; a Ctrl-Z ends everything.
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r') {
            if (++i == bytes.size())
                break;
            c = bytes[i];
        }
        if (c == '\x1a')
            break;
        text.push_back(c);
    }
    // Then the pieces: each ends after an LF or when it is full.
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece.push_back(c);
        if (c == '\n' || piece.size() == limit) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

namespace {

// Tells whether piece holds word, as reference_pieces_holding describes.
bool reference_holds(const std::string& piece, const std::string& word)
{
    std::string lowered = piece;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // The first byte must stand as it is, even where lowering changed it.
    for (size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1)) {
        if (piece[at] == word[0])
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> reference_pieces_holding(const std::string& bytes, const std::string& word)
{
    std::vector<std::string> holding;
    for (const std::string& p : reference_pieces(bytes)) {
        if (reference_holds(p, word))
            holding.push_back(p);
    }
    return holding;
}

std::vector<std::string> reference_names(const std::string& bytes)
{
    std::vector<std::string> names;
    for (std::string piece : reference_pieces(bytes)) {
        // What follows a zero byte is not seen.
        piece = piece.substr(0, piece.find('\0'));
        for (char& c : piece) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (piece.find("#include") == std::string::npos)
            continue;
        size_t first = piece.find('"');
        size_t last = piece.rfind('"');
        if (first == std::string::npos || first == last)
            continue;
        names.push_back(piece.substr(first + 1, last - first - 1));
    }
    return names;
}
