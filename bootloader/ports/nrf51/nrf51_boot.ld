/* The bootloader: 32 KiB of flash at 0x0, below the application area at 0x8000; the
 * 16 KiB of RAM, the stack at its top. .noinit (the QEMU build's power-cut words, the
 * first at 0x20000000) is neither loaded nor cleared. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 0x8000
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
__stack_top = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS {
  .text : {
    KEEP(*(.vectors))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4); /* .data's initial values follow, copied word by word */
  } > FLASH
  .noinit (NOLOAD) : {
    KEEP(*(.noinit.cut))
    *(.noinit .noinit.*)
  } > RAM
  .data : {
    . = ALIGN(4);
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > FLASH
  __data_load = LOADADDR(.data);
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM
  /* The rest of RAM is the stack's: the build fails when less than 5 KiB is left. */
  ASSERT(__stack_top - __bss_end >= 5120, "less than 5 KiB of RAM left for the stack")
}
