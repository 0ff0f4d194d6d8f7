// The driver: the command line, the usage text, and the one run that
// searches the current directory for each extension in turn, hands every
// source to the scanner and reports what failed or was left out. It owns
// the run's writers and search state, and alone decides the exit status.
#include "driver/driver.h"

#include <string.h>

#include "list/list.h"
#include "scan/scan.h"
#include "search/search.h"
#include "text/shown.h"
#include "text/text.h"

const char driver_usage_text[] = "HDRSCAN v" HDRSCAN_VERSION ", make dependencies from quoted includes\n"
                                 "  usage:  HDRSCAN [-o depfile]\n";

namespace {

// The exit statuses, which make and scripts tell apart.
enum {
    exit_ok = 0,      // the list was written, names left out of it or not
    exit_failed = 1,  // something failed, and was reported
    // The command line was refused and nothing generated: a usage error,
    // with the status such errors conventionally have.
    exit_usage = 2,
};

// The source extensions in the order their searches run.
const char* const source_extensions[] = {"CPP", "C"};
const int source_extension_count = sizeof source_extensions / sizeof source_extensions[0];

// What one run works with; driver_main owns all of it.
struct run_state {
    text_writer* console;   // standard output
    plat_handle err;        // standard error, for messages; plat_no_handle when closed
    search_state* search;   // the one search of the run
    bool console_terminal;  // standard output is a terminal a person reads
};

// Tells whether arg holds one of the option forms anywhere in it.
int holds_option(const char* arg)
{
    return strstr(arg, "-o") || strstr(arg, "-O") || strstr(arg, "/o") || strstr(arg, "/O");
}

// Writes "*." and the extension into spec (size bytes), zero-terminated,
// the extension cut to fit.
void make_spec(const char* extension, char* spec, size_t size)
{
    size_t n = strlen(extension);
    if (n > size - 3)
        n = size - 3;
    spec[0] = '*';
    spec[1] = '.';
    memcpy(spec + 2, extension, n);
    spec[n + 2] = 0;
}

// A message under way: one line for standard error, written with one write
// so that it is not broken up by another program's output.
struct message {
    size_t length;
    // A name may be shown with four bytes for each of its own.
    char text[4 * plat_path_max + 4 * list_note_name_max + 256];
};

// The message helpers stay out of line: DOS keeps the whole program in
// one 64 KiB segment, and each one inlined costs it a copy.

// Appends the zero-terminated text to m, cut to fit with room for the line
// end.
[[gnu::noinline]] void append(message* m, const char* text)
{
    size_t room = sizeof m->text - 8 - m->length;
    size_t len = strlen(text);
    if (len > room)
        len = room;
    memcpy(m->text + m->length, text, len);
    m->length += len;
}

// Appends the length bytes of name to m as a terminal may safely show them:
// a name comes from a directory or a source, which may hold any byte.
[[gnu::noinline]] void append_name(message* m, const char* name, size_t length)
{
    size_t room = sizeof m->text - 8 - m->length;
    m->length += text_shown_form(name, length, plat_console_utf8 != 0, m->text + m->length, room);
}

// Appends value in decimal to m.
[[gnu::noinline]] void append_number(message* m, unsigned value)
{
    char digits[16];
    size_t k = sizeof digits - 1;
    digits[k] = 0;
    do {
        digits[--k] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && k > 0);
    append(m, digits + k);
}

// Starts m as "hdrscan: NAME: ".
[[gnu::noinline]] void start_message(message* m, const char* name)
{
    m->length = 0;
    append(m, "hdrscan: ");
    append_name(m, name, strlen(name));
    append(m, ": ");
}

// Ends m with the system's line end and writes it to standard error, after
// flushing the console so the two appear in order on a terminal.
[[gnu::noinline]] void send_message(const run_state* run, message* m)
{
    text_flush(run->console);
    if (run->err == plat_no_handle)
        return;
    HDRSCAN_CHECK(m->length + sizeof plat_message_end <= sizeof m->text);
    memcpy(m->text + m->length, plat_message_end, sizeof plat_message_end - 1);
    m->length += sizeof plat_message_end - 1;
    // Nothing is left to tell a failure of standard error itself to.
    int ignored = 0;
    plat_write(run->err, m->text, m->length, &ignored);
}

// The run's one message buffer; static, as it is too big for a stack.
message run_message;

// Writes driver_usage_text to console. Returns exit_usage.
int print_usage(text_writer* console)
{
    text_write(console, driver_usage_text);
    return exit_usage;
}

// Writes "hdrscan: NAME: reason" and a line end to standard error, after
// flushing the console so the two appear in order on a terminal, with
// " (note)" after the reason unless note is null; NAME has its control
// bytes escaped. name and note are zero-terminated; error is a code the
// platform returned.
void report_failure(const run_state* run, const char* name, int error, const char* note = nullptr)
{
    char scratch[256];
    const char* reason = plat_error_text(error, scratch, sizeof scratch);
    message* m = &run_message;
    start_message(m, name);
    if (reason) {
        append(m, reason);
    } else {
        // The system has no text for it: the number is all there is to tell.
        append(m, "error ");
        append_number(m, static_cast<unsigned>(error));
    }
    if (note) {
        append(m, " (");
        append(m, note);
        append(m, ")");
    }
    send_message(run, m);
}

// Writes one message to standard error for each name that the entry of
// source (zero-terminated) left out of the list, as out's notes give them:
// "hdrscan: SOURCE: "NAME" left out of the list: reason", with the names
// escaped as on a terminal.
void report_left_out(const run_state* run, const char* source, const list_output* out)
{
    message* m = &run_message;
    for (size_t i = 0; i < out->note_count; ++i) {
        const list_note* n = &out->notes[i];
        start_message(m, source);
        append(m, "\"");
        append_name(m, list_note_name(out, n), n->length);
        append(m, n->cut ? "...\"" : "\"");
        // An object name left out takes its source's whole entry with it,
        // which the message says before the reason, as a sentence of its own.
        append(m,
            n->kind == list_name_kind::object ? " left out of the list, so the source has no entry: "
                                              : " left out of the list: ");
        append(m, list_refusal_text(n->refusal));
        send_message(run, m);
    }
    if (out->notes_lost) {
        start_message(m, source);
        append_number(m, out->notes_lost);
        append(
            m, out->notes_lost == 1 ? " more name left out of the list" : " more names left out of the list");
        send_message(run, m);
    }
}

// The note of a message about a list that was taken away, as list_file's
// outcome tells it; null where the file was left as it was (a device).
const char* discard_note(const text_writer* list_file)
{
    return list_file->outcome == plat_removed ? "list removed"
        : list_file->outcome == plat_emptied  ? "list emptied"
                                              : nullptr;
}

// Creates the list file list_name (zero-terminated), writes the entries of
// every source found for each extension of source_extensions in turn, and
// closes it. Returns the exit status: exit_ok when every source was read
// and every list write succeeded, exit_failed when anything failed (each
// failure already reported).
int generate_list(const run_state* run, const char* list_name)
{
    if (!list_name[0]) {
        // The system's answer, "No such file or directory" after an empty
        // name, would not say what is wrong.
        message* m = &run_message;
        m->length = 0;
        append(m, "hdrscan: the list file's name is empty");
        send_message(run, m);
        return exit_failed;
    }
    text_writer list_file;
    if (!text_create(&list_file, list_name)) {
        // Without a list file there is nothing to generate into; a makefile
        // must not go on with a stale list.
        report_failure(run, list_name, list_file.error);
        return exit_failed;
    }
    search_state* search = run->search;
    int status = exit_ok;
    char spec[plat_spec_size];
    char next_spec[plat_spec_size];
    // Static: the notes of left-out names are too big for a DOS stack.
    static list_output out;
    list_attach(&out, run->console, &list_file, run->console_terminal);
    // Every search lists the same directory: once it has failed, the list
    // is gone and a second message would tell nothing new.
    bool directory_failed = false;
    for (int i = 0; i < source_extension_count; ++i) {
        make_spec(source_extensions[i], spec, sizeof spec);
        // The listing for this extension keeps the sources of the next one
        // on the way, sparing a big directory its second listing.
        const char* then = nullptr;
        if (i + 1 < source_extension_count) {
            make_spec(source_extensions[i + 1], next_spec, sizeof next_spec);
            then = next_spec;
        }
        text_write(run->console, spec);
        text_write(run->console, "\n");
        int error = 0;
        for (bool found = search_first(search, spec, then, &error); found;
             found = search_next(search, &error)) {
            // A name the system cannot hand out whole could not be opened
            // or listed by what it is called; it is passed over, loudly.
            int failure = error;
            if (!failure) {
                scan_source(search->found_name, &out, &failure);
                report_left_out(run, search->found_name, &out);
            }
            if (failure) {
                // After the entry is complete, so a terminal shows the
                // message on a line of its own.
                report_failure(run, search->found_name, failure);
                status = exit_failed;
            }
        }
        if (error && !directory_failed) {
            // The list would silently miss sources, and make would trust
            // it as it trusts a cut one: it is taken away at once, so the
            // message can tell what became of it.
            directory_failed = true;
            text_discard(&list_file);
            report_failure(run, ".", error, discard_note(&list_file));
            status = exit_failed;
        }
    }
    if (!text_close_writer(&list_file)) {
        // A cut list would be newer than every source, and make would
        // trust it; without one, make runs hdrscan again.
        report_failure(run, list_name, list_file.error, discard_note(&list_file));
        status = exit_failed;
    }
    return status;
}

}  // namespace

int driver_main(int argc, char** argv)
{
    plat_std std;
    plat_startup(&std, &argc, &argv);
    // The run's state lives as long as the run; static storage keeps its
    // big buffers off the stack.
    static text_writer console;
    static search_state search;
    text_attach_writer(&console, std.out, std.out_error);
    search_init(&search);
    run_state run = {&console, std.err, &search, std.out_terminal};
    // A name longer than the DOS 127 is held in full, up to the longest
    // path the platform opens.
    static char list_name[plat_path_max + 1];
    memcpy(list_name, "DEPENDS.LST", sizeof "DEPENDS.LST");
    int status = exit_ok;
    if (argc <= 1) {
        status = generate_list(&run, list_name);
    } else if (argc == 3 && holds_option(argv[1])) {
        size_t n = strlen(argv[2]);
        if (n > plat_path_max) {
            status = print_usage(&console);
        } else {
            memcpy(list_name, argv[2], n + 1);
            status = generate_list(&run, list_name);
        }
    } else if (argc == 3) {
        text_write(&console, argv[1]);
        text_write(&console, ", ");
        text_write(&console, argv[2]);
        text_write(&console, "\n");
        status = print_usage(&console);
    } else {
        status = print_usage(&console);
    }
    if (!text_close_writer(&console)) {
        report_failure(&run, "stdout", console.error);
        // A refused command line stays a usage error.
        if (status == exit_ok)
            status = exit_failed;
    }
    return status;
}
