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

std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Tells whether piece holds word as reference_pieces_holding describes.
bool reference_holds(const std::string& piece, const std::string& word)
{
    std::string low = lowered(piece);
    for (size_t at = 0; at < piece.size(); ++at) {
        if (piece[at] != word[0])
            continue;
        size_t i = at + 1;
        while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
            ++i;
        if (low.compare(i, word.size() - 1, word, 1, std::string::npos) == 0)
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

std::vector<std::string> reference_names(const std::string& bytes, bool fold_case)
{
    std::vector<std::string> names;
    for (std::string piece : reference_pieces(bytes)) {
        // What follows a zero byte is not seen.
        piece = piece.substr(0, piece.find('\0'));
        if (!reference_holds(piece, "#include"))
            continue;
        size_t first = piece.find('"');
        if (first == std::string::npos)
            continue;
        size_t second = piece.find('"', first + 1);
        if (second == std::string::npos)
            continue;
        std::string name = piece.substr(first + 1, second - first - 1);
        names.push_back(fold_case ? lowered(name) : name);
    }
    return names;
}

std::optional<std::string> reference_list_form(const std::string& name, bool object)
{
    // What make would read as something else than a file name: GNU make,
    // BSD make and wmake (natively and as NMAKE) were each asked, byte by
    // byte.
    const std::string never = std::string(" $:;=|*?[{(#,<>]\xff") + (object ? "%!" : "");
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || never.find(name[i]) != std::string::npos)
            return std::nullopt;
    }
    if (!name.empty() && (name[0] == '~' || name[0] == '!' || name.back() == '\\'))
        return std::nullopt;
    // A leading dot stands only as that of a path: "./", "../", ".\\", "..\\".
    if (!name.empty() && name[0] == '.') {
        size_t dots = name.compare(0, 2, "..") == 0 ? 2 : 1;
        if (name.size() <= dots || (name[dots] != '/' && name[dots] != '\\'))
            return std::nullopt;
    }
    return name;
}

std::optional<std::string> reference_entry(
    const std::string& object_name, const std::vector<std::string>& names)
{
    std::optional<std::string> head = reference_list_form(object_name, true);
    if (!head)
        return std::nullopt;
    std::string line = *head + ":\t";
    for (const std::string& n : names) {
        if (std::optional<std::string> form = reference_list_form(n, false))
            line += *form + " ";
    }
    return line;
}
