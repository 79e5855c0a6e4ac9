/* Start-up and interrupt handlers of KELVORA.COM.
 *
 * Assumes: loaded as a .COM, so CS = DS = ES = SS = the PSP's segment. The compiled
 * code is 386 code running in real mode (gcc -m16): it keeps 32-bit return addresses
 * on the stack (its entry never returns, so it is jumped to), and it needs ESP with
 * its upper half clear. DOS 3.1 or later (the "fail" answer to a critical error),
 * not checked. The command tail stays in the PSP, where DOS left it.
 * Leaves out: restoring int 23h and 24h, which DOS does itself from the PSP.
 *
 * DOS gives a .COM the largest free block, which may be well under 64 KB (resident
 * programs, a shell that runs it). The block's end is read from the PSP before a
 * byte is written: .bss (the preview's table among it) and the stack must lie inside
 * it, or the program would overwrite whatever owns the memory beyond. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        /* PSP offset 2: the segment just past the block DOS gave the program. */
        movw    0x02, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        /* The stack goes at the block's top, or the segment's, whichever is lower;
           until it fits, DOS's own stack (inside the block) stays in use. */
        cmpw    $0x1000, %ax
        jb      1f
        movw    $0x0FFF, %ax
1:      cmpw    $__paragraphs_needed, %ax
        jb      NotEnoughMemory
        shlw    $4, %ax
        movzwl  %ax, %esp
        /* Zero .bss: the core's globals start at zero. */
        movw    $__bss_start, %di
        movw    $__bss_bytes, %cx
        xorb    %al, %al
        rep stosb
        /* DOS keeps 126 bytes of a command tail: a tail that fills them may have been
           cut, perhaps just before a "--dry-run". Refuse it rather than guess. The
           tail is read where DOS left it (PSP 80h, its length first): PSP 80h is
           also the default disk transfer area, but every search sets its own. */
        cmpb    $126, DosTailLength
        jae     TailTooLong
        /* Ctrl-C (int 23h) and device failures (int 24h) are answered by the
           program itself for the whole run. */
        movw    $0x2523, %ax
        movw    $DosBreakHandler, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $DosCriticalErrorHandler, %dx
        int     $0x21
        /* kelvora::KelvoraMain(), which never returns: nothing is called, and the
           stack stays aligned as the compiled code wants it (4 bytes). */
        jmp     _ZN7kelvora11KelvoraMainEv

/* A command tail that may have been cut: say so on standard error and end with 4,
   as for an unknown option, having changed nothing. */
TailTooLong:
        movw    $TailText, %dx
        movw    $TailLength, %cx
        movw    $0x4C04, %si
        jmp     Refuse
/* Too little memory: say so on standard error and end with 8, DOS's own code for
   it, having changed nothing. */
NotEnoughMemory:
        movw    $NoMemoryText, %dx
        movw    $NoMemoryLength, %cx
        movw    $0x4C08, %si
Refuse:
        movw    $0x4000, %ax
        movw    $2, %bx
        int     $0x21
        movw    %si, %ax
        int     $0x21
NoMemoryText:
        .ascii  "kelvora: not enough memory\r\n"
        NoMemoryLength = . - NoMemoryText
TailText:
        .ascii  "kelvora: command line too long\r\n"
        TailLength = . - TailText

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

/* The command tail in the PSP: its length, then its bytes. */
        .globl  DosTail, DosTailLength
        .set    DosTailLength, 0x80
        .set    DosTail, 0x81
