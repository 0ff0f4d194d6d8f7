#include "driver/driver.h"

#include <string.h>

#include "scan/scan.h"

const char* const source_extensions[2] = {"CPP", "C"};

const char usage_text[] = "HDRSCAN v" HDRSCAN_VERSION ", make dependencies from quoted includes\n"
                          "  usage:  HDRSCAN [-o depfile]\n";

namespace {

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

// Appends the zero-terminated text to the n bytes in message (size bytes),
// cut to fit with room for a line end of two bytes; returns the new length.
size_t append(char* message, size_t n, size_t size, const char* text)
{
    size_t len = strlen(text);
    if (len > size - 2 - n)
        len = size - 2 - n;
    memcpy(message + n, text, len);
    return n + len;
}

}  // namespace

void print_usage(text_writer* console)
{
    text_write(console, usage_text);
}

void report_failure(const run_state* run, const char* name, int error, const char* note)
{
    text_flush(run->console);
    if (run->err == plat_no_handle)
        return;
    char scratch[256];
    const char* reason = plat_error_text(error, scratch, sizeof scratch);
    if (!reason) {
        // The system has no text for it: the number is all there is to tell.
        char digits[16];
        size_t k = 0;
        unsigned value = static_cast<unsigned>(error);
        do {
            digits[k++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value && k < sizeof digits);
        size_t at = append(scratch, 0, sizeof scratch, "error ");
        while (k > 0)
            scratch[at++] = digits[--k];
        scratch[at] = 0;
        reason = scratch;
    }
    char message[plat_path_max + 256];
    size_t n = append(message, 0, sizeof message, "hdrscan: ");
    n = append(message, n, sizeof message, name);
    n = append(message, n, sizeof message, ": ");
    n = append(message, n, sizeof message, reason);
    if (note) {
        n = append(message, n, sizeof message, " (");
        n = append(message, n, sizeof message, note);
        n = append(message, n, sizeof message, ")");
    }
    memcpy(message + n, plat_message_end, sizeof plat_message_end - 1);
    n += sizeof plat_message_end - 1;
    // Nothing is left to tell a failure of standard error itself to.
    plat_write(run->err, message, n);
}

int generate_list(const run_state* run, int count, const char* const* extensions, const char* list_name)
{
    text_writer list_file;
    if (!text_create(&list_file, list_name)) {
        // Without a list file there is nothing to generate into; a makefile
        // must not go on with a stale list.
        report_failure(run, list_name, list_file.error);
        return 1;
    }
    search_state* search = run->search;
    int status = 0;
    char spec[128];
    char next_spec[128];
    list_output out = {run->console, &list_file};
    for (int i = 0; i < count; ++i) {
        make_spec(extensions[i], spec, sizeof spec);
        // The listing for this extension gathers the sources of the next one
        // on the way, sparing a big directory its second listing.
        if (i + 1 < count) {
            make_spec(extensions[i + 1], next_spec, sizeof next_spec);
            search_expect(search, next_spec);
        }
        text_write(run->console, spec);
        text_write(run->console, "\n");
        for (int found = search_first(search, spec); found != search_none; found = search_next(search)) {
            // A name the system cannot hand out whole could not be opened
            // or listed by what it is called; it is passed over, loudly.
            int failure = found == search_bad_name ? search_error(search)
                                                   : scan_source(search->found_path, &out, run->machine);
            if (failure) {
                // After the entry is complete, so a terminal shows the
                // message on a line of its own.
                report_failure(run, search->found_path, failure);
                status = 1;
            }
        }
        if (search_failed(search)) {
            // The directory could not be read to its end: the list would
            // silently miss sources.
            report_failure(run, ".", search_error(search));
            status = 1;
        }
    }
    if (!text_close_writer(&list_file)) {
        // A cut list would be newer than every source, and make would
        // trust it; without one, make runs hdrscan again.
        const char* note = list_file.fate == plat_removed ? "list removed"
            : list_file.fate == plat_emptied              ? "list emptied"
                                                          : nullptr;
        report_failure(run, list_name, list_file.error, note);
        status = 1;
    }
    return status;
}

int hdrscan_main(int argc, char** argv)
{
    plat_std std;
    plat_startup(&std, &argc, &argv);
    // The run's state lives as long as the run; static storage keeps its
    // big buffers off the stack.
    static text_writer console;
    static search_state search;
    static scan_machine machine;
    text_attach_writer(&console, std.out, std.out_error);
    search_init(&search);
    scan_choose_machine(&machine);
    run_state run = {&console, std.err, &search, &machine};
    // A name longer than the DOS 127 is held in full, up to the longest
    // path the platform opens.
    static char list_name[plat_path_max + 1];
    memcpy(list_name, "DEPENDS.LST", sizeof "DEPENDS.LST");
    int status = 0;
    if (argc <= 1) {
        status = generate_list(&run, 2, source_extensions, list_name);
    } else if (argc == 3 && holds_option(argv[1])) {
        size_t n = strlen(argv[2]);
        if (n > plat_path_max) {
            print_usage(&console);
        } else {
            memcpy(list_name, argv[2], n + 1);
            status = generate_list(&run, 2, source_extensions, list_name);
        }
    } else if (argc == 3) {
        text_write(&console, argv[1]);
        text_write(&console, ", ");
        text_write(&console, argv[2]);
        text_write(&console, "\n");
        print_usage(&console);
    } else {
        print_usage(&console);
    }
    if (!text_close_writer(&console)) {
        report_failure(&run, "stdout", console.error);
        status = 1;
    }
    return status;
}
