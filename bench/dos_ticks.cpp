// The benchmark's clock on DOS, a .COM program: writes the time since the
// clock was started, in units of the timer chip's 1,193,182 Hz, as a
// decimal number (modulo 2 to the 32nd) and CR LF to standard output. The BIOS counts the timer's
// interrupts (18.2 a second) at 0040:006C; the timer's own counter tells
// where within one period the time stands.
//   TICKS /START   sets the timer to count down by one (mode 2, same
//                  period) and the BIOS count to zero, then prints 0
//   TICKS          prints the time
// In DOSBox at fixed cycles the timer runs on emulated time, so the
// figures count the emulated processor's work, whatever the host's load.
#include "platform/platform.h"

namespace {

typedef unsigned short u16;

void outb(u16 port, unsigned char value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

unsigned char inb(u16 port)
{
    unsigned char value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// The BIOS's count of timer interrupts, at 0040:006C.
uint32_t bios_ticks(void)
{
    uint32_t value;
    asm volatile("pushw %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\tmovl %%es:0x6c, %0\n\tpopw %%es"
                 : "=r"(value)
                 :
                 : "ax", "memory");
    return value;
}

void set_bios_ticks(uint32_t value)
{
    asm volatile("pushw %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\tmovl %0, %%es:0x6c\n\tpopw %%es"
                 :
                 : "r"(value)
                 : "ax", "memory");
}

// Timer channel 0's counter, latched: 65536 down to 1 in mode 2.
u16 counter(void)
{
    outb(0x43, 0x00);
    u16 low = inb(0x40);
    u16 high = inb(0x40);
    return static_cast<u16>(low | high << 8);
}

}  // namespace

int main(int argc, char** argv)
{
    plat_std std;
    plat_startup(&std, &argc, &argv);
    if (argc > 1) {
        // Channel 0, low then high byte, mode 2, binary; a divisor of 0
        // stands for 65536, the BIOS's own period.
        asm volatile("cli");
        outb(0x43, 0x34);
        outb(0x40, 0);
        outb(0x40, 0);
        set_bios_ticks(0);
        asm volatile("sti");
    }
    // The count and the counter from one period: read again when an
    // interrupt came between them.
    uint32_t ticks;
    u16 count;
    do {
        ticks = bios_ticks();
        count = counter();
    } while (bios_ticks() != ticks);
    // 32 bits wrap after an hour; the benchmark takes differences of
    // neighbouring readings, which it mends across a wrap.
    uint32_t units = argc > 1 ? 0 : ticks * 65536 + static_cast<u16>(0 - count);
    char text[24];
    size_t n = sizeof text;
    text[--n] = '\n';
    text[--n] = '\r';
    do {
        text[--n] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units);
    int ignored = 0;
    plat_write(std.out, text + n, sizeof text - n, &ignored);
    return 0;
}
