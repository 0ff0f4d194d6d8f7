/* A DOS .COM program: one 64 KiB segment (CS = DS = ES = SS) whose image
   DOS loads at offset 0x100, after the program segment prefix. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))   /* the entry must be the first byte */
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    /* The start-up code runs no constructors: there must be none. */
    __init_array_start = .;
    KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    __init_array_end = .;
  }
  ASSERT(__init_array_end == __init_array_start, "static constructors are not run on DOS")
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  /* The stack grows down from the top of the segment; 24 KiB stay for it. */
  ASSERT(__bss_end <= 0xA000, "code, data and buffers leave less than 24 KiB of stack")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
