/* The int 21h calls of KELVORA.COM, written as 16-bit code: gcc -m16 makes 32-bit
 * code with a prefix on nearly every instruction, and loads a register for a call
 * in six bytes where three do. dos_services.cpp says what each call is for; these
 * only hand over registers and bring back the carry flag as a status.
 *
 * Assumes: called from the core's code, built with -mregparm=3: the first three
 * arguments arrive in EAX, EDX and ECX, the result goes back in AX, EBX, ESI, EDI
 * and EBP are kept (only their low halves are changed here, and a 16-bit push and
 * pop keep those), and calls come with calll, so they go back with retl. A .COM
 * program (DS = ES = the one segment), the direction flag clear on entry and on
 * return, and DOS leaving the upper halves of the 32-bit registers alone.
 * Leaves out: re-entry. One name buffer serves every call, and nothing here is
 * ever re-entered (the break handler ends the program, the critical-error handler
 * makes no call). */
        .code16
        .section .text.dos_calls, "ax"

/* Status DosNameCall(uint32_t cxAx, const char* name, uint16_t length): int 21h
   with the name (DosPutName) in DS:DX, AX the lower half of cxAx and CX the upper;
   0, or the error code DOS left in AX with the carry set. What DOS left in CX stays
   in DosCx, for 4300h, which answers there. */
        .globl  DosNameCall
DosNameCall:
        calll   DosPutName
        movl    %eax, %ecx
        shrl    $16, %ecx
        int     $0x21
        movw    %cx, DosCx
/* The status of the call just made: 0, or with the carry set the error code in AX. */
CarryStatus:
        jc      1f
        xorw    %ax, %ax
1:      retl

/* uint32_t DosPutName(uint32_t cxAx, const char* name, uint16_t length): the name goes
   into the one name buffer, cut to the 79 characters DOS takes and ended by a zero
   byte; DX is left pointing at it, EAX as it came. */
        .globl  DosPutName
DosPutName:
        pushw   %si
        pushw   %di
        movw    %dx, %si
        movw    $NameBuffer, %di
        movw    %di, %dx
        cmpw    $79, %cx
        jbe     1f
        movw    $79, %cx
1:      rep movsb
        movw    %di, NameEnd
        movb    $0, (%di)
        popw    %di
        popw    %si
        retl

/* Status DosFind(uint32_t cxAx, FoundFile* record): 4Eh (the pattern put by
   DosPutName, CX the attribute mask) or 4Fh, with the disk transfer area laid
   over the record 22 bytes in (dos_services.cpp says why), then TakeName. */
        .globl  DosFind
DosFind:
        movl    %eax, %ecx
        addw    $22, %dx
        movb    $0x1A, %ah
        int     $0x21
        movl    %ecx, %eax
        pushw   %dx
        shrl    $16, %ecx
        movw    $NameBuffer, %dx
        int     $0x21
        popw    %dx
        /* A failure comes back as it is: the error code DOS left in AX. */
        jc      2f
        addw    $30, %dx
        /* on into TakeName */

/* After a success, DX the record's Name: DOS wrote the name found there (ASCIIZ,
   at most 12 characters and its zero); it is moved into Name's characters (4 bytes
   on: Length, Room and Cut come first) and Name gets its length, its room of 12
   and no cut; the status is 0. */
TakeName:
        pushw   %si
        pushw   %di
        /* Overlapping, 4 bytes on: copied from the end. */
        movw    %dx, %si
        addw    $11, %si
        leaw    4(%si), %di
        movw    $12, %cx
        std
        rep movsb
        cld
        /* DI is one byte before the characters; the length is up to the first zero
           (AL, which DOS leaves unset after a success). */
        incw    %di
        movb    $12, %cl
        xorb    %al, %al
        repne scasb
        jne     1f
        incw    %cx
1:      movw    $12, %ax
        subw    %cx, %ax
        /* SI is one byte before Name, where the copy from the end left it. */
        movw    %ax, 1(%si)
        movw    $12, 3(%si)     /* Room 12, Cut false */
        xorw    %ax, %ax
        popw    %di
        popw    %si
2:      retl

/* Status DosFindFirst(uint32_t cxAx, FoundFile* record): DosFind with cxAx (4Eh,
   the pattern put by DosPutName, CX the attribute mask), its status then taken as
   DosFirstStep takes it. */
        .globl  DosFindFirst
DosFindFirst:
        pushl   %eax
        calll   DosFind
        popl    %edx
        /* on into DosFirstStep */

/* Status DosFirstStep(Status status, uint32_t cxAx): the status of a search's
   first step (DosFind with cxAx, the pattern put by DosPutName) as the program is
   to take it. The first search of a run is the walk's own, and passes as it is.
   Every later one for a pattern ending in ".*" is a group search for the base
   name of a file a search has just returned, which nothing beside the program can
   have removed since:
   - Finding nothing (2 or 18), DOS could not take the pattern (a name with a space
     or a control byte, a character DOS refuses in a name, a letter it upper-cases
     in a pattern but not on the disk): it is DOS's "path not found", 3.
   - For a base of the alias form Windows and Linux give long names, a tilde and
     digits at its end (SUPERG~1 for SuperGame-Disk1.zip and for
     SuperGame-Manual.arj alike), with a second file beside the first, a shared
     base is no evidence that two files hold one item: DOS's "file exists", 80,
     as for two entries DOS takes for one name (dos_rules.cpp).
     A file alone is erased for nobody, and needs no word.
   Leaves out: reading long names, which DOS offers only from version 7 and inside
   Windows. The digits are read back from the end of the pattern; a group pattern
   begins with a drive and a backslash, which end them. */
DosFirstStep:
        cmpb    $0, GroupSearch
        jne     1f
        incb    GroupSearch
        retl
1:      pushw   %si
        /* A group search is for "BASE.*"; any other passes as it is. */
        movw    NameEnd, %si
        cmpw    $0x2A2E, -2(%si)        /* ".*" */
        jne     9f
        cmpw    $18, %ax
        je      2f
        cmpw    $2, %ax
        jne     3f
2:      movw    $3, %ax
        jmp     9f
3:      testw   %ax, %ax
        jnz     9f
        subw    $3, %si
        movw    %si, %cx                /* the last character of the base */
        std
4:      lodsb
        subb    $'0', %al
        cmpb    $9, %al
        jbe     4b
        cld
        cmpb    $'~' - '0', %al
        jne     8f
        /* SI + 2 is the first character after the tilde: a digit at least? */
        incw    %si
        incw    %si
        cmpw    %cx, %si
        ja      8f
        /* A second file? The search cxAx started is made again, in a disk transfer
           area of its own (every DosFind sets the record's again). */
        movl    %edx, %ecx
        movw    $ProbeArea, %dx
        movb    $0x1A, %ah
        int     $0x21
        movl    %ecx, %eax
        shrl    $16, %ecx
        movw    $NameBuffer, %dx
        int     $0x21
        jc      8f
        movb    $0x4F, %ah
        int     $0x21
        jc      8f
        movw    $80, %ax
        jmp     9f
8:      xorw    %ax, %ax
9:      popw    %si
        retl

/* Status DosWrite(uint16_t handle, const char* text, uint16_t length): 40h; 0
   only when every byte went out (fewer means a full disk: DOS's write fault, 29). */
        .globl  DosWrite
DosWrite:
        pushw   %bx
        movw    %ax, %bx
        movb    $0x40, %ah
        int     $0x21
        popw    %bx
        jc      1f
        subw    %cx, %ax
        jz      1f
        movw    $29, %ax
1:      retl

/* Status DosCurrentDirectory(uint16_t drive, char* into): 47h, drive 1 for A; DOS
   writes at most 64 bytes, its zero included. */
        .globl  DosCurrentDirectory
DosCurrentDirectory:
        pushw   %si
        movw    %dx, %si
        movw    %ax, %dx
        movb    $0x47, %ah
        int     $0x21
        popw    %si
        jmp     CarryStatus

/* uint8_t DosCurrentDrive(): 19h, 0 for A. */
        .globl  DosCurrentDrive
DosCurrentDrive:
        movb    $0x19, %ah
        int     $0x21
        retl

/* void DosExit(uint8_t code): 4Ch, never back. */
        .globl  DosExit
DosExit:
        movb    $0x4C, %ah
        int     $0x21

        .section .bss
        .globl  DosCx
DosCx:
        .skip   2
NameBuffer:
        .skip   80
NameEnd:
        .skip   2
GroupSearch:
        .skip   1
ProbeArea:
        .skip   43
