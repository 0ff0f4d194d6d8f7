#include "scan/scan.h"

#include <stdint.h>
#include <string.h>

#include "text/directive.h"
#include "text/kernels.h"

void make_object_name(const char* path, char* object_name, size_t size)
{
    const char* dot = strrchr(path, '.');
    size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : strlen(path);
    const char* suffix = dot ? "OBJ" : ".OBJ";
    size_t suffix_len = strlen(suffix);
    if (keep + suffix_len + 1 > size)
        keep = size - suffix_len - 1;
    memcpy(object_name, path, keep);
    memcpy(object_name + keep, suffix, suffix_len + 1);
}

namespace {

// Points *name at the n bytes at from, or at their lowercased copy in
// lowered with fold_case. Returns n + 1.
int give_name(const char* from, size_t n, int fold_case, char* lowered, const char** name)
{
    if (fold_case) {
        kernel_copy_lowered(from, n, lowered);
        *name = lowered;
    } else {
        *name = from;
    }
    return static_cast<int>(n) + 1;
}

// scan_piece for any piece: the search for the directive, quotes anywhere.
// Kept apart from the common include line, so that line's path stays short.
HDRSCAN_NOINLINE int scan_any_piece(const text_piece* in, int fold_case, char* lowered, const char** name)
{
    const char* piece = in->bytes;
    size_t length = in->length;
    const char* first;
    const char* second;
    int holds = 0;
#if defined(HDRSCAN_BLOCKS)
    // One pass over the piece, 32 bytes at a time (most pieces in one step),
    // finds the first zero byte (nothing after it is seen), every '#', and
    // the first two quotes. Where the reader saw the directive, only a zero
    // byte before it can hide it, and the pass ends once the quotes and
    // that place are behind.
    const size_t none = static_cast<size_t>(-1);
    const size_t known = in->directive_at;
    size_t first_at = none;
    size_t second_at = none;
    size_t seen = length;
    for (size_t i = 0; i < seen; i += 32) {
        kernel_block block = kernel_load_block(piece + i);
        uint32_t valid = seen - i >= 32 ? 0xffffffffu : (uint32_t {1} << (seen - i)) - 1;
        uint32_t zero = kernel_bytes_equal(block, 0) & valid;
        if (zero) {
            seen = i + static_cast<size_t>(__builtin_ctz(zero));
            valid = (uint32_t {1} << __builtin_ctz(zero)) - 1;
        }
        uint32_t quote = kernel_bytes_equal(block, '"') & valid;
        if (quote && second_at == none) {
            if (first_at == none) {
                first_at = i + static_cast<size_t>(__builtin_ctz(quote));
                quote &= quote - 1;
            }
            if (quote)
                second_at = i + static_cast<size_t>(__builtin_ctz(quote));
        }
        if (known != none) {
            holds = seen > known;
            if (second_at != none && (!holds || i + 32 > known))
                break;
            continue;
        }
        uint32_t hash = kernel_bytes_equal(block, '#') & valid;
        for (; hash && !holds; hash &= hash - 1)
            holds = directive_length(piece + i + static_cast<size_t>(__builtin_ctz(hash)), piece + seen) > 0;
        if (holds && second_at != none)
            break;
    }
    // A zero byte in the block after a '#' is neither a blank nor a letter,
    // so the directive test never reads through it.
    if (!holds || second_at == none)
        return 0;
    first = piece + first_at;
    second = piece + second_at;
#else
    // Nothing after a zero byte is seen.
    const char* zero = static_cast<const char*>(memchr(piece, 0, length));
    if (zero)
        length = static_cast<size_t>(zero - piece);
    const char* end = piece + length;
    for (const char* p = piece; !holds; ++p) {
        p = static_cast<const char*>(memchr(p, '#', static_cast<size_t>(end - p)));
        if (!p)
            return 0;
        holds = directive_length(p, end) > 0;
    }
    first = static_cast<const char*>(memchr(piece, '"', length));
    if (!first)
        return 0;
    // A lone quote encloses nothing; such a piece adds no name.
    second = static_cast<const char*>(memchr(first + 1, '"', static_cast<size_t>(end - first - 1)));
    if (!second)
        return 0;
#endif
    return give_name(first + 1, static_cast<size_t>(second - first - 1), fold_case, lowered, name);
}

// scan_piece, made part of its caller: the common include line is decided
// without a call.
HDRSCAN_ALWAYS_INLINE int scan_piece_inline(
    const text_piece* in, int fold_case, char* lowered, const char** name)
{
#if defined(HDRSCAN_BLOCKS)
    // The common include line: "#include" opens the piece, and its quotes,
    // or a zero byte that hides them, stand in the 32 bytes after it. One
    // step decides, unless the line goes on past them.
    const char* piece = in->bytes;
    size_t length = in->length;
    if (in->directive_at == 0 && length >= 8) {
        size_t rest = length - 8;
        kernel_block block = kernel_load_block(piece + 8);
        uint32_t valid = rest >= 32 ? 0xffffffffu : (uint32_t {1} << rest) - 1;
        uint32_t zero = kernel_bytes_equal(block, 0) & valid;
        uint32_t quote = kernel_bytes_equal(block, '"') & (zero ? (zero & (0u - zero)) - 1 : valid);
        if (quote & (quote - 1)) {
            size_t first_at = 8 + static_cast<size_t>(__builtin_ctz(quote));
            quote &= quote - 1;
            size_t second_at = 8 + static_cast<size_t>(__builtin_ctz(quote));
            return give_name(piece + first_at + 1, second_at - first_at - 1, fold_case, lowered, name);
        }
        if (zero || rest <= 32)
            return 0;
    }
#endif
    return scan_any_piece(in, fold_case, lowered, name);
}

}  // namespace

int scan_piece(const text_piece* in, int fold_case, char* lowered, const char** name)
{
    return scan_piece_inline(in, fold_case, lowered, name);
}

int scan_source(const char* path, list_output* out)
{
    // Zeroed once, so the whole-block reads of scan_piece never meet
    // bytes that were not written.
    char line_buffer[scan_piece_buffer] = {};
    char object_name[plat_path_max + 5];
    char lowered[scan_piece_buffer];

    make_object_name(path, object_name, sizeof object_name);
    size_t head = strlen(object_name);
    // An object name make would misread gives the source no entry at all,
    // so there is nothing to read it for.
    if (!list_begin_entry(out, object_name, head))
        return 0;

    text_reader source;
    int opened = text_open_read(&source, path);
    int failure = 0;
    if (opened == text_open_failed) {
        failure = source.error;
    } else if (opened == text_opened) {
        // The list file itself, matched by the search, is not read back
        // while it is being written: what it held would depend on buffering.
        if (!text_same_file(&source, out->list_file)) {
            // Only a piece that holds the directive can name a header; the
            // reader passes over the others without copying them.
            text_piece piece;
            while (text_read_include_piece(&source, line_buffer, scan_piece_request, &piece)) {
                const char* name;
                int found = scan_piece_inline(&piece, plat_names_ignore_case, lowered, &name);
                if (found) {
                    // The name comes from inside one line, so it holds no LF.
                    size_t n = static_cast<size_t>(found - 1);
                    list_write_name(out, name, n);
                }
            }
            failure = source.error;
        }
        text_close_reader(&source);
    }

    list_end_entry(out);
    return failure;
}
