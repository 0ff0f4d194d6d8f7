// The readdir seam (readdir_seam.h).
#include "readdir_seam.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>

readdir_seam readdir_seam_now = {false, -1};

// The C library's readdir, seen first by every caller in this program. The
// header may name the call readdir64; the definition takes that name too.
extern "C" struct dirent* readdir(DIR* dir)
{
    typedef struct dirent* (*readdir_call)(DIR*);
#if defined(__USE_FILE_OFFSET64)
    static readdir_call real = reinterpret_cast<readdir_call>(dlsym(RTLD_NEXT, "readdir64"));
#else
    static readdir_call real = reinterpret_cast<readdir_call>(dlsym(RTLD_NEXT, "readdir"));
#endif
    if (readdir_seam_now.entries_before_failure == 0) {
        errno = EIO;
        return nullptr;
    }
    struct dirent* e = real(dir);
    if (e && readdir_seam_now.entries_before_failure > 0)
        --readdir_seam_now.entries_before_failure;
    if (e && readdir_seam_now.strip_types)
        e->d_type = DT_UNKNOWN;
    return e;
}
