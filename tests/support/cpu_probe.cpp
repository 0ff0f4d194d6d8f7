// Says whether the processor it runs on has AVX2, asked as the tool asks
// when it picks its search form. Run under qemu-x86_64 -cpu MODEL, it shows
// what that model offers, so the end-to-end runs on the model are known to
// take the form they are meant to.
#include <stdio.h>

int main()
{
    __builtin_cpu_init();
    printf("avx2: %s\n", __builtin_cpu_supports("avx2") ? "yes" : "no");
    return 0;
}
