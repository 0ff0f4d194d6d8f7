// The platform layer over Win32: file handles, FindFirstFileExW, names and
// the command line as wide text, handed to the core as UTF-8, and consoles
// written as UTF-16.
#include "platform/platform.h"

#include <string.h>
#include <windows.h>

namespace {

// Passes code (0 for success) out through error, and tells whether the
// call succeeded: the shape of every file call's result.
bool outcome_of(int code, int* error)
{
    *error = code;
    return code == 0;
}

// A wide path of the longest form the system takes, with room for the
// "\\?\UNC\" prefix that lifts the 260-character limit.
enum { wide_path_max = 32767 + 8 };

// The system's calls run one at a time, so one buffer of each kind serves.
wchar_t wide_name[wide_path_max + 1];
wchar_t full_name[wide_path_max + 1];

// The command line as UTF-8 words, built once at start-up.
char argument_text[3 * 32768 + 32768];
char* argument_vector[16384 + 1];

HANDLE handle_of(plat_handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Where the decoding of UTF-8 stands between two pieces of it; all zero
// before the first.
struct utf8_state {
    uint32_t code;            // the bits of the character under way
    int need;                 // its bytes still to come; 0 between characters
    unsigned char low, high;  // the range its next byte must fall in
};

// Decodes the size bytes at utf8 into UTF-16 at wide (room for size + 1
// units), going on with the character a previous piece left unfinished in
// *state, and leaves in *state one that these bytes leave unfinished. A
// byte that can begin no character becomes U+FFFD, and so do the bytes of a
// character that breaks off, all together. Returns the units written.
size_t utf8_to_utf16(utf8_state* state, const char* utf8, size_t size, wchar_t* wide)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    size_t n = 0;
    size_t i = 0;
    while (i < size) {
        unsigned b = bytes[i];
        if (state->need > 0) {
            if (b < state->low || b > state->high) {
                // The sequence breaks off: what came of it is one broken
                // character, and this byte starts afresh.
                state->need = 0;
                wide[n++] = 0xfffd;
                continue;
            }
            state->code = (state->code << 6) | (b & 0x3f);
            state->low = 0x80;
            state->high = 0xbf;
            ++i;
            if (--state->need > 0)
                continue;
            uint32_t code = state->code;
            if (code < 0x10000) {
                wide[n++] = static_cast<wchar_t>(code);
            } else {
                wide[n++] = static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10));
                wide[n++] = static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            continue;
        }
        ++i;
        if (b < 0x80) {
            wide[n++] = static_cast<wchar_t>(b);
            continue;
        }
        // The lead byte tells the length, and the range of the next byte.
        plat_utf8_lead lead = plat_utf8_lead_of(static_cast<unsigned char>(b));
        if (lead.need < 0) {
            wide[n++] = 0xfffd;
            continue;
        }
        state->need = lead.need;
        state->low = lead.low;
        state->high = lead.high;
        state->code = b & (0x3fu >> lead.need);
    }
    return n;
}

// The streams that are consoles: standard output, standard error and a
// list sent to the console device, each with the decoding of its UTF-8
// under way, since a write may end inside a character.
struct console_stream {
    HANDLE handle;  // null for a free place
    utf8_state state;
};
console_stream consoles[3];

// The console stream of h, or null when h writes bytes as they stand.
console_stream* console_of(HANDLE h)
{
    for (console_stream& c : consoles) {
        if (c.handle == h)
            return &c;
    }
    return nullptr;
}

// Makes plat_write show what it writes to h as characters when h is a
// console (GetConsoleMode succeeds on nothing else).
void note_console(HANDLE h)
{
    DWORD mode;
    if (!GetConsoleMode(h, &mode) || console_of(h))
        return;
    console_stream* free_place = console_of(nullptr);
    if (free_place) {
        free_place->handle = h;
        free_place->state = utf8_state {};
    }
}

// Writes the n UTF-16 units at wide to the console h. Returns 0 or an error
// code.
int write_units(HANDLE h, const wchar_t* wide, size_t n)
{
    while (n > 0) {
        DWORD put = 0;
        if (!WriteConsoleW(h, wide, static_cast<DWORD>(n), &put, nullptr))
            return static_cast<int>(GetLastError());
        if (put == 0)
            return ERROR_WRITE_FAULT;
        wide += put;
        n -= put;
    }
    return 0;
}

// Writes the size bytes at bytes, UTF-8, to the console c as the characters
// they encode. Returns 0 or an error code.
int write_console(console_stream* c, const unsigned char* bytes, size_t size)
{
    // Small enough for any console's single write.
    const size_t chunk = 4096;
    static wchar_t wide[chunk + 1];
    while (size > 0) {
        size_t n = size < chunk ? size : chunk;
        size_t units = utf8_to_utf16(&c->state, reinterpret_cast<const char*>(bytes), n, wide);
        int error = write_units(c->handle, wide, units);
        if (error)
            return error;
        bytes += n;
        size -= n;
    }
    return 0;
}

// Writes the n wide characters at wide into out (size bytes) as UTF-8,
// zero-terminated. With strict, a character that has no UTF-8 form makes it
// fail; without, it becomes U+FFFD. Returns the bytes written or -1.
int to_utf8(const wchar_t* wide, int n, char* out, int size, int strict)
{
    if (n == 0) {
        out[0] = 0;
        return 0;
    }
    int got = WideCharToMultiByte(
        CP_UTF8, strict ? WC_ERR_INVALID_CHARS : 0, wide, n, out, size - 1, nullptr, nullptr);
    if (got <= 0)
        return -1;
    out[got] = 0;
    return got;
}

// Tells whether c is a separator of a Windows path.
int is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Tells whether the n wide characters at a are the ASCII text b (zero-
// terminated, in upper case), letters compared without regard to case.
int equals_ascii(const wchar_t* a, size_t n, const char* b)
{
    size_t i = 0;
    for (; i < n && b[i]; ++i) {
        wchar_t c = a[i] >= L'a' && a[i] <= L'z' ? static_cast<wchar_t>(a[i] - 32) : a[i];
        if (c != static_cast<unsigned char>(b[i]))
            return 0;
    }
    return i == n && b[i] == 0;
}

// What a list name names.
enum { names_file, names_device, names_console };

// Tells what the wide name (zero-terminated) names: a device that a user
// names on purpose, that is a path in the system's device namespace
// ("\\.\") or one whose last part is a device name alone, with or without
// a colon (NUL, AUX, PRN, COM1 to COM9, LPT1 to LPT9); the console, named
// CON in the same way, or CONOUT$; or else a file. A device name with an
// extension, as in nul.lst, names a file. Returns names_file,
// names_device or names_console.
int name_kind(const wchar_t* name)
{
    if (wcsncmp(name, L"\\\\.\\", 4) == 0)
        return names_device;
    const wchar_t* leaf = name;
    for (const wchar_t* p = name; *p; ++p) {
        if (is_separator(*p) || (*p == L':' && p == name + 1))
            leaf = p + 1;
    }
    size_t n = wcslen(leaf);
    if (n > 0 && leaf[n - 1] == L':')
        --n;
    if (equals_ascii(leaf, n, "CON") || equals_ascii(name, wcslen(name), "CONOUT$"))
        return names_console;
    if (equals_ascii(leaf, n, "NUL") || equals_ascii(leaf, n, "AUX") || equals_ascii(leaf, n, "PRN"))
        return names_device;
    int numbered = n == 4 && (equals_ascii(leaf, 3, "COM") || equals_ascii(leaf, 3, "LPT")) &&
        leaf[3] >= L'1' && leaf[3] <= L'9';
    return numbered ? names_device : names_file;
}

// Turns the UTF-8 name into wide_name. Returns 0 or an error code.
int widen(const char* name)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide_name, wide_path_max);
    return n > 0 ? 0 : static_cast<int>(GetLastError());
}

// Turns the name in wide_name into the path that names the file itself:
// "\\?\" and the full path, which the system hands to the file system as it stands.
// A relative name is otherwise read by the old DOS rules: a last part that
// is a device name, whatever its extension (nul.c, aux.c), opens the device,
// a dot or blank at its end is dropped, and the whole path is held to 259
// characters unless the machine and the program opt in to more. The part
// before the last separator is resolved as the system resolves any path
// (".", "..", a drive's own current folder). Returns the path, or null with
// *error set.
const wchar_t* whole_path(int* error)
{
    if (wide_name[0] == 0 || wcsncmp(wide_name, L"\\\\?\\", 4) == 0)
        return wide_name;
    size_t leaf = 0;
    for (size_t i = 0; wide_name[i]; ++i) {
        if (is_separator(wide_name[i]) || (wide_name[i] == L':' && i == 1))
            leaf = i + 1;
    }
    // "." and ".." are steps of the path, not names of files.
    const wchar_t* last = wide_name + leaf;
    if (wcscmp(last, L".") == 0 || wcscmp(last, L"..") == 0)
        leaf = wcslen(wide_name);
    // The folder goes to full_name + 8, so that there is room before it for
    // the prefix, "\\?\UNC" taking the place of a server path's first
    // backslash.
    wchar_t* folder = full_name + 8;
    DWORD room = wide_path_max - 8;
    DWORD got;
    if (leaf == 0) {
        got = GetCurrentDirectoryW(room, folder);
    } else {
        wchar_t kept = wide_name[leaf];
        wide_name[leaf] = 0;
        got = GetFullPathNameW(wide_name, room, folder, nullptr);
        wide_name[leaf] = kept;
    }
    if (got == 0 || got >= room) {
        *error = got == 0 ? static_cast<int>(GetLastError()) : ERROR_FILENAME_EXCED_RANGE;
        return nullptr;
    }
    wchar_t* path;
    if (wcsncmp(folder, L"\\\\?\\", 4) == 0 || wcsncmp(folder, L"\\\\.\\", 4) == 0) {
        path = folder;
    } else if (folder[0] == L'\\' && folder[1] == L'\\') {
        // \\server\share\x becomes \\?\UNC\server\share\x.
        path = folder - 6;
        memcpy(path, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
    } else {
        path = folder - 4;
        memcpy(path, L"\\\\?\\", 4 * sizeof(wchar_t));
    }
    size_t used = static_cast<size_t>(folder + got - full_name);
    size_t rest = wcslen(wide_name + leaf);
    if (rest > 0 && folder[got - 1] != L'\\') {
        if (used >= wide_path_max) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return nullptr;
        }
        full_name[used++] = L'\\';
    }
    if (used + rest > wide_path_max) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return nullptr;
    }
    memcpy(full_name + used, wide_name + leaf, (rest + 1) * sizeof(wchar_t));
    return path;
}

// The path to create or take away a list file under: a device the user
// names (-o NUL) as the system reads it, the console as CONOUT$, anything
// else as the file itself (whole_path). *kind tells which (name_kind).
// Returns the path, or null with *error set.
const wchar_t* list_path(const char* name, int* kind, int* error)
{
    *error = widen(name);
    if (*error)
        return nullptr;
    *kind = name_kind(wide_name);
    // CON opened for writing alone gives a handle that cannot be asked
    // whether it is a console; CONOUT$ can be opened for both.
    if (*kind == names_console)
        return L"CONOUT$";
    return *kind == names_device ? wide_name : whole_path(error);
}

// The path of a source to read: always the file itself (whole_path).
// Returns the path, or null with *error set.
const wchar_t* file_path(const char* name, int* error)
{
    *error = widen(name);
    return *error ? nullptr : whole_path(error);
}

void describe(HANDLE h, plat_file_info* info)
{
    *info = plat_file_info {};
    BY_HANDLE_FILE_INFORMATION bhfi;
    if (!GetFileInformationByHandle(h, &bhfi))
        return;
    info->is_directory = (bhfi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->is_regular = !info->is_directory && GetFileType(h) == FILE_TYPE_DISK;
    if (info->is_regular)
        info->size = (static_cast<uint64_t>(bhfi.nFileSizeHigh) << 32) | bhfi.nFileSizeLow;
    info->volume = bhfi.dwVolumeSerialNumber;
    info->file = (static_cast<uint64_t>(bhfi.nFileIndexHigh) << 32) | bhfi.nFileIndexLow;
}

// Splits the wide command line into UTF-8 words by the rules the C runtime
// uses: blanks and tabs separate words, double quotes group, 2n backslashes
// before a quote give n and the quote counts, 2n + 1 give n and a quote.
void split_command_line(const wchar_t* line, int* argc, char*** argv)
{
    static wchar_t word[32768];
    size_t used = 0;
    int count = 0;
    const wchar_t* p = line;
    // Argument 0, the program, ends at the first blank outside quotes and
    // knows no backslash rules.
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (*p == 0 || count == 16384)
            break;
        size_t n = 0;
        int quoted = 0;
        while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
            if (count == 0) {
                if (*p == L'"')
                    quoted = !quoted;
                else if (n < 32767)
                    word[n++] = *p;
                ++p;
                continue;
            }
            size_t slashes = 0;
            while (*p == L'\\') {
                ++slashes;
                ++p;
            }
            if (*p == L'"') {
                for (size_t i = 0; i < slashes / 2 && n < 32767; ++i)
                    word[n++] = L'\\';
                if (slashes % 2) {
                    if (n < 32767)
                        word[n++] = L'"';
                } else if (quoted && p[1] == L'"') {
                    // "" inside quotes stands for one quote.
                    if (n < 32767)
                        word[n++] = L'"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
                continue;
            }
            for (size_t i = 0; i < slashes && n < 32767; ++i)
                word[n++] = L'\\';
            if (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
                if (n < 32767)
                    word[n++] = *p;
                ++p;
            }
        }
        int room = static_cast<int>(sizeof argument_text - used);
        int got = to_utf8(word, static_cast<int>(n), argument_text + used, room, 0);
        if (got < 0)
            break;
        argument_vector[count++] = argument_text + used;
        used += static_cast<size_t>(got) + 1;
    }
    argument_vector[count] = nullptr;
    *argc = count;
    *argv = argument_vector;
}

// Fills entry from what the system found; false for an entry that is not
// handed out: "." and "..", and a name that has no UTF-8 form even as
// near as it can be written.
bool take_entry(const WIN32_FIND_DATAW& data, plat_entry* entry)
{
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
        return false;
    int n = static_cast<int>(wcslen(name));
    int got = to_utf8(name, n, entry->name, sizeof entry->name, 1);
    entry->error = 0;
    if (got < 0) {
        // A name with a lone surrogate has no UTF-8 form; as near as it can
        // be written it still lets a message say which entry it was.
        entry->error = ERROR_NO_UNICODE_TRANSLATION;
        got = to_utf8(name, n, entry->name, sizeof entry->name, 0);
        if (got < 0)
            return false;
    }
    entry->length = static_cast<size_t>(got);
    entry->hidden = (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entry->kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? plat_kind_directory : plat_kind_file;
    return true;
}

}  // namespace

void plat_startup(plat_std* std, int* argc, char*** argv)
{
    // The arguments come as wide text, so any list name can be given.
    split_command_line(GetCommandLineW(), argc, argv);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    int out_closed = out == nullptr || out == INVALID_HANDLE_VALUE;
    int err_closed = err == nullptr || err == INVALID_HANDLE_VALUE;
    std->out = out_closed ? plat_no_handle : reinterpret_cast<plat_handle>(out);
    std->err = err_closed ? plat_no_handle : reinterpret_cast<plat_handle>(err);
    std->out_error = out_closed ? ERROR_INVALID_HANDLE : 0;
    DWORD mode;
    std->out_terminal = !out_closed && GetConsoleMode(out, &mode) != 0;
    if (!out_closed)
        note_console(out);
    if (!err_closed)
        note_console(err);
}

#if defined(HDRSCAN_CHECKED)
void plat_check_failed(const char* what)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const char head[] = "hdrscan: check failed: ";
    DWORD put;
    WriteFile(err, head, sizeof head - 1, &put, nullptr);
    WriteFile(err, what, static_cast<DWORD>(strlen(what)), &put, nullptr);
    WriteFile(err, plat_message_end, sizeof plat_message_end - 1, &put, nullptr);
    // The status an abort gives on Windows, without its dialog.
    ExitProcess(3);
}
#endif

const char* plat_error_text(int error, char* scratch, size_t size)
{
    wchar_t said[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, said, sizeof said / sizeof said[0], nullptr);
    // The system's texts end with a line end, which the message adds itself.
    while (n > 0 && (said[n - 1] == L'\r' || said[n - 1] == L'\n' || said[n - 1] == L' '))
        --n;
    int room = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    if (n == 0 || to_utf8(said, static_cast<int>(n), scratch, room, 0) < 0)
        return nullptr;
    return scratch;
}

bool plat_open_read(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    *handle = plat_no_handle;
    int code = 0;
    const wchar_t* path = file_path(name, &code);
    if (!path)
        return outcome_of(code, error);
    // Backup semantics lets a directory open too, so it can be told apart;
    // sharing for writing lets the list file be opened while it is written.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return outcome_of(static_cast<int>(GetLastError()), error);
    describe(h, info);
    if (info->is_directory) {
        CloseHandle(h);
        return outcome_of(0, error);
    }
    *handle = reinterpret_cast<plat_handle>(h);
    return outcome_of(0, error);
}

bool plat_create(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    *handle = plat_no_handle;
    int code = 0;
    int kind = names_file;
    const wchar_t* path = list_path(name, &kind, &code);
    if (!path)
        return outcome_of(code, error);
    DWORD access = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (kind == names_console) {
        access |= GENERIC_READ;
        disposition = OPEN_EXISTING;
    } else if (kind == names_file) {
        // Creating over an existing hidden or system file is refused unless
        // the creation gives it the same hidden and system attributes; so
        // they are given, and the list keeps them.
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        DWORD old = GetFileAttributesW(path);
        if (old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) && (old & kept))
            attributes = old & kept;
    }
    HANDLE h = CreateFileW(
        path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return outcome_of(static_cast<int>(GetLastError()), error);
    describe(h, info);
    if (kind == names_console)
        note_console(h);
    *handle = reinterpret_cast<plat_handle>(h);
    return outcome_of(0, error);
}

bool plat_read(plat_handle handle, void* buffer, size_t size, size_t* got, int* error)
{
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    *got = 0;
    if (!ReadFile(handle_of(handle), buffer, want, &n, nullptr)) {
        DWORD code = GetLastError();
        // A pipe whose writer is gone has simply come to its end.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
            return outcome_of(0, error);
        return outcome_of(static_cast<int>(code), error);
    }
    *got = n;
    return outcome_of(0, error);
}

bool plat_write(plat_handle handle, const void* buffer, size_t size, int* error)
{
    if (console_stream* c = console_of(handle_of(handle)))
        return outcome_of(write_console(c, static_cast<const unsigned char*>(buffer), size), error);
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(handle_of(handle), bytes, want, &put, nullptr))
            return outcome_of(static_cast<int>(GetLastError()), error);
        if (put == 0)
            return outcome_of(ERROR_WRITE_FAULT, error);
        bytes += put;
        size -= put;
    }
    return outcome_of(0, error);
}

bool plat_close(plat_handle handle, int* error)
{
    if (console_stream* c = console_of(handle_of(handle))) {
        // A character the last write left unfinished is shown for what it
        // is, a broken one.
        int code = c->state.need ? write_units(c->handle, L"\xfffd", 1) : 0;
        c->handle = nullptr;
        if (!CloseHandle(handle_of(handle)))
            code = static_cast<int>(GetLastError());
        return outcome_of(code, error);
    }
    return outcome_of(CloseHandle(handle_of(handle)) ? 0 : static_cast<int>(GetLastError()), error);
}

plat_discard_result plat_discard(plat_handle handle, const char* name, const plat_file_info* info)
{
    plat_discard_result outcome = plat_left_alone;
    if (handle != plat_no_handle) {
        // Emptied through the handle first: where the name is a link, the
        // file it leads to is all there is to take away.
        LARGE_INTEGER start = {};
        if (info->is_regular && SetFilePointerEx(handle_of(handle), start, nullptr, FILE_BEGIN) &&
            SetEndOfFile(handle_of(handle)))
            outcome = plat_emptied;
        int ignored = 0;
        plat_close(handle, &ignored);
    }
    if (!info->is_regular)
        return outcome;
    int error = 0;
    int kind = names_file;
    const wchar_t* path = list_path(name, &kind, &error);
    if (!path || kind != names_file)
        return outcome;
    // The name itself, never what a link leads to, and only while it still
    // names the file that was written.
    HANDLE h = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return outcome;
    BY_HANDLE_FILE_INFORMATION bhfi;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (GetFileInformationByHandle(h, &bhfi) &&
        !(bhfi.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        bhfi.dwVolumeSerialNumber == info->volume &&
        ((static_cast<uint64_t>(bhfi.nFileIndexHigh) << 32) | bhfi.nFileIndexLow) == info->file &&
        SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition))
        outcome = plat_removed;
    CloseHandle(h);
    return outcome;
}

bool plat_same_file(plat_handle a, const plat_file_info* a_info, plat_handle b, const plat_file_info* b_info)
{
    if (a == plat_no_handle || b == plat_no_handle)
        return false;
    if (a_info->file != 0 && (a_info->volume != b_info->volume || a_info->file != b_info->file))
        return false;
    // Equal identities are confirmed by the files' full paths, since some
    // file systems give every file the same identity, or none; where no path
    // can be had, two files are never called one.
    static wchar_t a_path[wide_path_max + 1];
    static wchar_t b_path[wide_path_max + 1];
    DWORD an = GetFinalPathNameByHandleW(handle_of(a), a_path, wide_path_max, FILE_NAME_NORMALIZED);
    DWORD bn = GetFinalPathNameByHandleW(handle_of(b), b_path, wide_path_max, FILE_NAME_NORMALIZED);
    if (an == 0 || an >= wide_path_max || an != bn)
        return false;
    return CompareStringOrdinal(a_path, static_cast<int>(an), b_path, static_cast<int>(bn), TRUE) ==
        CSTR_EQUAL;
}

bool plat_dir_open(plat_dir* d, int* error)
{
    *d = plat_dir {};
    *error = 0;
    // Every entry, matched by our own rules: the system's own matching also
    // looks at short names, so "*.CPP" would give "x.cppx" by its short name
    // "X~1.CPP". Short names are not even asked for.
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(
        L"*", FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD failed = GetLastError();
        if (failed != ERROR_FILE_NOT_FOUND && failed != ERROR_NO_MORE_FILES)
            *error = static_cast<int>(failed);
        return *error == 0;
    }
    // Opening gives the first entry already, which waits in d until
    // plat_dir_next asks for it.
    d->find = h;
    d->first_waiting = take_entry(data, &d->first);
    return true;
}

bool plat_dir_next(plat_dir* d, plat_entry* entry, int* error)
{
    *error = 0;
    if (!d->find)
        return false;
    if (d->first_waiting) {
        d->first_waiting = false;
        *entry = d->first;
        return true;
    }
    for (;;) {
        WIN32_FIND_DATAW data;
        if (!FindNextFileW(d->find, &data)) {
            DWORD failed = GetLastError();
            plat_dir_close(d);
            if (failed != ERROR_NO_MORE_FILES)
                *error = static_cast<int>(failed);
            return false;
        }
        if (take_entry(data, entry))
            return true;
    }
}

plat_kind plat_entry_kind(plat_dir* d, plat_entry* entry)
{
    (void)d;
    return entry->kind;
}

void plat_dir_close(plat_dir* d)
{
    if (d->find) {
        FindClose(d->find);
        d->find = nullptr;
    }
}
