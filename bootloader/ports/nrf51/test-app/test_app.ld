/* The test application, at the start of the application area. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00008000, LENGTH = 0x37000
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
SECTIONS {
  .text : {
    KEEP(*(.vectors))
    *(.text .text.*)
    *(.rodata .rodata.*)
  } > FLASH
  .bss (NOLOAD) : { *(.bss .bss.* COMMON) } > RAM
  ASSERT(SIZEOF(.bss) == 0, "the test application has no start-up code to clear .bss")
}
