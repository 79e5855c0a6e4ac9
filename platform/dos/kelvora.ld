/* One flat 64 KB segment loaded at offset 100h, code first: a .COM file once
   objcopy has copied the loaded sections out of the ELF image. */
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array*) *(.ctors*) }
  . = ALIGN(2);
  __bss_start = .;
  .bss : { *(.bss .bss.*) *(COMMON) }
  __bss_end = .;
  __bss_bytes = __bss_end - __bss_start;
  /* The stack: the deepest call chain takes under 2 KB; the rest is room for
     interrupt handlers that run on it. The start-up refuses a smaller block. */
  __stack_bytes = 4096;
  __paragraphs_needed = (__bss_end + __stack_bytes + 15) / 16;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*) }
}
/* Nothing here runs constructors: every global must be constant-initialised. */
ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor; the start-up runs none")
ASSERT(__bss_end + __stack_bytes <= 0xFFFC, "code, data and stack exceed one segment")
