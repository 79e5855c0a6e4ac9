/* Start-up and interrupt handlers of KELVORA.COM.
 *
 * Assumes: loaded as a .COM, so CS = DS = ES = SS = the PSP's segment, and DOS gave
 * the program the whole 64 KB segment. The compiled code is 386 code running in real
 * mode (gcc -m16): it keeps 32-bit return addresses on the stack, so it is entered
 * with calll, and it needs ESP with its upper half clear.
 * Leaves out: any check of the DOS version (services from DOS 2 on are used) and of
 * free memory; restoring int 23h and 24h, which DOS does itself from the PSP. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        /* Zero .bss first: the copy of the command tail lives there. */
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        /* The command tail (PSP 80h) doubles as the default disk transfer area: keep
           it before any search can overwrite it. */
        movw    $0x80, %si
        movzbw  (%si), %cx
        cmpw    $127, %cx
        jbe     1f
        movw    $127, %cx
1:      movw    %cx, DosTailLength
        incw    %si
        movw    $DosTail, %di
        rep movsb
        movl    $0xFFFC, %esp
        calll   DosMain
        /* DosMain never returns; end with 0 should it ever do. */
        movw    $0x4C00, %ax
        int     $0x21

/* Ctrl-C or Ctrl-Break reported by DOS during one of our calls: end at once with
   255, no message. Nothing is held back for standard output, so nothing is lost. */
        .globl  DosBreakHandler
DosBreakHandler:
        movw    $0x4CFF, %ax
        int     $0x21

/* A device failure (a drive without a disk): answer "fail", so the call returns a
   failure status and nobody is asked Abort, Retry, Fail. */
        .globl  DosCriticalErrorHandler
DosCriticalErrorHandler:
        movb    $3, %al
        iret

        .section .bss
        .globl  DosTail, DosTailLength
DosTailLength:
        .skip   2
DosTail:
        .skip   128
