/* RESIDENT.COM, a test program for the emulator tests: it stays resident (int 21h
 * function 31h) and keeps all of conventional memory but the number of kilobytes
 * its command tail gives, so that the next program gets a block of about that size.
 * With "B" in the tail it also hooks int 21h and raises int 23h on every delete
 * (function 41h), as DOS does when Ctrl-C is pressed during a call: the program
 * under test must then end at once with 255, its file still there.
 *
 * Assumes: loaded as a .COM; the tail holds a decimal number and perhaps a "B".
 * Leaves out: any way to remove it again (each emulator run is a fresh machine). */
        .code16
        .text
        .globl  _start
_start:
        movw    $0x81, %si
        xorw    %bp, %bp            /* kilobytes to leave */
        xorw    %di, %di            /* 1: raise breaks */
NextChar:
        lodsb
        cmpb    $0x0D, %al
        je      Parsed
        andb    $0xDF, %al          /* "b" as "B"; digits become 10h to 19h */
        cmpb    $'B', %al
        jne     1f
        movw    $1, %di
        jmp     NextChar
1:      subb    $0x10, %al
        cmpb    $9, %al
        ja      NextChar
        imulw   $10, %bp, %bp
        cbtw
        addw    %ax, %bp
        jmp     NextChar
Parsed:
        testw   %di, %di
        jz      Stay
        movw    $0x3521, %ax        /* the old int 21h vector, in ES:BX */
        int     $0x21
        movw    %bx, OldInt21
        movw    %es, OldInt21 + 2
        movw    $Int21Hook, %dx
        movw    $0x2521, %ax
        int     $0x21
Stay:
        movw    0x02, %dx           /* the segment just past our block */
        movw    %cs, %ax
        subw    %ax, %dx            /* paragraphs in it */
        shlw    $6, %bp             /* kilobytes to paragraphs */
        subw    %bp, %dx
        jb      2f
        cmpw    $0x20, %dx          /* never less than this program itself */
        jae     3f
2:      movw    $0x20, %dx
3:      movw    $0x3100, %ax
        int     $0x21

Int21Hook:
        cmpb    $0x41, %ah
        jne     4f
        int     $0x23
4:      ljmpw   *%cs:OldInt21
OldInt21:
        .word   0, 0
