// The platform layer over POSIX: plain descriptors, opendir/readdir.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The build asks for 64-bit file offsets and inode numbers everywhere
// (_FILE_OFFSET_BITS=64). With the 32-bit ones of a 32-bit machine's C
// library, a file of 2 GiB or more, or a directory whose inode numbers pass
// 32 bits, fails with EOVERFLOW, and a list stops growing at 2 GiB.
static_assert(
    sizeof(off_t) == 8 && sizeof(ino_t) == 8, "hdrscan needs 64-bit file offsets and inode numbers");

namespace {

// Passes code (0 for success) out through error, and tells whether the
// call succeeded: the shape of every file call's result.
bool outcome_of(int code, int* error)
{
    *error = code;
    return code == 0;
}

int fd_of(plat_handle handle)
{
    return static_cast<int>(handle);
}

// Fills info from the open descriptor; a failed fstat leaves it empty,
// which only costs the reader its end-of-file shortcut.
void describe(int fd, plat_file_info* info)
{
    struct stat st;
    *info = plat_file_info {};
    if (fstat(fd, &st) != 0)
        return;
    info->is_directory = S_ISDIR(st.st_mode);
    info->is_regular = S_ISREG(st.st_mode);
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        info->size = static_cast<uint64_t>(st.st_size);
    info->volume = static_cast<uint64_t>(st.st_dev);
    info->file = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

void plat_startup(plat_std* std, int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    // With a closed pipe on standard output the run goes on and the failed
    // console is reported at its end, so the list file is still complete.
    signal(SIGPIPE, SIG_IGN);
    int closed[3] = {0, 0, 0};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor, which is this one; it
            // holds the place so no file we open becomes standard output.
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
                break;
            closed[fd] = 1;
        }
    }
    std->out = closed[1] ? plat_no_handle : 1;
    std->err = closed[2] ? plat_no_handle : 2;
    std->out_error = closed[1] ? EBADF : 0;
    std->out_terminal = !closed[1] && isatty(1);
}

#if defined(HDRSCAN_CHECKED)
void plat_check_failed(const char* what)
{
    const char head[] = "hdrscan: check failed: ";
    int ignored = 0;
    plat_write(2, head, sizeof head - 1, &ignored);
    plat_write(2, what, strlen(what), &ignored);
    plat_write(2, plat_message_end, sizeof plat_message_end - 1, &ignored);
    abort();
}
#endif

const char* plat_error_text(int error, char* scratch, size_t size)
{
    (void)scratch;
    (void)size;
    return strerror(error);
}

bool plat_open_read(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    // O_NONBLOCK keeps a FIFO put in a source's place from blocking the run;
    // it changes nothing for regular files.
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    *handle = plat_no_handle;
    if (fd < 0)
        return outcome_of(errno, error);
    describe(fd, info);
    if (info->is_directory) {
        close(fd);
        return outcome_of(0, error);
    }
    *handle = fd;
    return outcome_of(0, error);
}

bool plat_create(const char* name, plat_handle* handle, plat_file_info* info, int* error)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    *handle = plat_no_handle;
    if (fd < 0)
        return outcome_of(errno, error);
    describe(fd, info);
    *handle = fd;
    return outcome_of(0, error);
}

bool plat_read(plat_handle handle, void* buffer, size_t size, size_t* got, int* error)
{
    for (;;) {
        ssize_t n = read(fd_of(handle), buffer, size);
        if (n >= 0) {
            *got = static_cast<size_t>(n);
            return outcome_of(0, error);
        }
        if (errno != EINTR) {
            *got = 0;
            return outcome_of(errno, error);
        }
    }
}

bool plat_write(plat_handle handle, const void* buffer, size_t size, int* error)
{
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd_of(handle), bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return outcome_of(errno, error);
        }
        done += static_cast<size_t>(put);
    }
    return outcome_of(0, error);
}

bool plat_close(plat_handle handle, int* error)
{
    return outcome_of(close(fd_of(handle)) == 0 ? 0 : errno, error);
}

plat_discard_result plat_discard(plat_handle handle, const char* name, const plat_file_info* info)
{
    plat_discard_result outcome = plat_left_alone;
    if (handle != plat_no_handle) {
        // Emptied through the descriptor first: where the name is a link,
        // the file it leads to is all there is to take away.
        if (info->is_regular && ftruncate(fd_of(handle), 0) == 0)
            outcome = plat_emptied;
        close(fd_of(handle));
    }
    // lstat, so a link is never followed to a file of another name, and
    // the identity, so a file put in its place meanwhile is not removed.
    struct stat st;
    if (info->is_regular && lstat(name, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_dev) == info->volume && static_cast<uint64_t>(st.st_ino) == info->file &&
        unlink(name) == 0)
        outcome = plat_removed;
    return outcome;
}

bool plat_same_file(plat_handle a, const plat_file_info* a_info, plat_handle b, const plat_file_info* b_info)
{
    return a != plat_no_handle && b != plat_no_handle && a_info->volume == b_info->volume &&
        a_info->file == b_info->file;
}

bool plat_dir_open(plat_dir* d, int* error)
{
    d->stream = opendir(".");
    *error = d->stream ? 0 : errno;
    return d->stream != nullptr;
}

bool plat_dir_next(plat_dir* d, plat_entry* entry, int* error)
{
    *error = 0;
    DIR* dir = static_cast<DIR*>(d->stream);
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(dir);
        if (!e) {
            *error = errno;
            plat_dir_close(d);
            return false;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        size_t n = strlen(name);
        if (n > plat_name_max)
            continue;
        memcpy(entry->name, name, n + 1);
        entry->length = n;
        // A leading '.' is this system's hidden mark.
        entry->hidden = name[0] == '.';
        entry->error = 0;
        entry->kind = e->d_type == DT_REG                    ? plat_kind_file
            : e->d_type == DT_DIR                            ? plat_kind_directory
            : e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ? plat_kind_unknown
                                                             : plat_kind_other;
        return true;
    }
}

plat_kind plat_entry_kind(plat_dir* d, plat_entry* entry)
{
    if (entry->kind != plat_kind_unknown)
        return entry->kind;
    struct stat st;
    DIR* dir = static_cast<DIR*>(d->stream);
    // A link that cannot be followed is told apart from a FIFO or a
    // device: opening it fails, and says why.
    if (!dir || fstatat(dirfd(dir), entry->name, &st, 0) != 0)
        entry->kind = plat_kind_broken;
    else
        entry->kind = S_ISREG(st.st_mode) ? plat_kind_file
            : S_ISDIR(st.st_mode)         ? plat_kind_directory
                                          : plat_kind_other;
    return entry->kind;
}

void plat_dir_close(plat_dir* d)
{
    if (d->stream) {
        closedir(static_cast<DIR*>(d->stream));
        d->stream = nullptr;
    }
}
