// A stand-in for a broken build of the tool, which the runner's tests start
// in its place to show that its bounds end such a run:
//   runaway write NAME   writes NAME ("-": standard output) in 64 KiB blocks
//                        until a write fails, then exits with status 1, as
//                        a run whose loop never ends but whose writes are
//                        checked: only the file size limit ends it;
//   runaway spin         loops without end and writes nothing: only the
//                        time bound ends it.
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "write") == 0) {
        FILE* out = strcmp(argv[2], "-") == 0 ? stdout : fopen(argv[2], "wb");
        if (!out)
            return 2;
        static char block[65536];
        memset(block, 'w', sizeof block);
        while (fwrite(block, 1, sizeof block, out) == sizeof block && fflush(out) == 0) { }
        return 1;
    }
    if (argc == 2 && strcmp(argv[1], "spin") == 0) {
        // A volatile count, so the compiler keeps the loop it could
        // otherwise take for one without effect.
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    }
    return 2;
}
