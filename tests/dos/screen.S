/* SCREEN.COM, a test program for the emulator tests: writes the characters of the
 * 80 x 25 text screen, row after row, to D:\SCREEN.TXT. Standard error is the
 * console under DOS (COMMAND.COM cannot redirect it), so this is how the tests read
 * what KELVORA.COM wrote there: the batch clears the screen before the run and
 * calls this program after it.
 *
 * Assumes: loaded as a .COM; a colour text mode (video memory at B800h), page 0.
 * Leaves out: attributes, other pages and modes. */
        .code16
        .text
        .globl  _start
_start:
        cld
        push    %ds
        movw    $Buffer, %di        /* ES:DI: our buffer */
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %si, %si            /* DS:SI: character, attribute, character ... */
        movw    $2000, %cx
1:      lodsw
        stosb
        loop    1b
        pop     %ds
        movw    $0x3C00, %ax        /* create the file */
        xorw    %cx, %cx
        movw    $FileName, %dx
        int     $0x21
        jc      2f
        movw    %ax, %bx
        movw    $0x4000, %ax
        movw    $2000, %cx
        movw    $Buffer, %dx
        int     $0x21
        movw    $0x3E00, %ax
        int     $0x21
2:      movw    $0x4C00, %ax
        int     $0x21
FileName:
        .asciz  "D:\\SCREEN.TXT"

        .section .bss
Buffer:
        .skip   2000
