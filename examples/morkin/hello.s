; hello.s: the machine code of a one-page HP-41 plug-in module, HELLO, with
; XROM number 9. Its function HELLO writes "HELLO" into the display (how
; long it stays there: at HELLO below); the RPN program HYPOT of
; examples/quenlo/hypot.rpn is the module's second function, its entry in
; the function address table comes from its own object.
;
; make demo assembles it with   gorvel hello.s
; and links it with hypot.o and hello.scm into hello.mod.

        .public HELLO

; Shift one character into the display at its right end: the display's
; character code (of '@' to '_' and ' ' to '?' the ASCII code's low six
; bits) into the low digits of C, then slsabc moves the twelve characters
; one place to the left and writes C's three low digits as the new last.
show    .macro  char
        ldi     \char & 0x3f
        slsabc
        .endm

        .section HEADER
        .con    9               ; XROM number
        .con    2               ; HELLO and HYPOT

        .section FAT
        .fat    HELLO

        .section FATEND
        .con    0, 0

        .section Code
; HELLO writes the display itself, as the calculator's own code does: it
; selects the display, the peripheral 0xfd (what the operating system's
; ENLCD does), and writes each character in the display's code. The
; display is on whenever the operating system runs a function; run from
; the debugger without it, it is still off after power-on, so HELLO turns
; it on (disoff, then distog) either way. At the end it selects RAM again.
; The text stays in the display after HELLO returns only where nothing
; redraws the display: on the simulated calculator without the operating
; system, run as README.md shows it (break *1, run, print $pc = HELLO).
; Called on the operating system (XEQ "HELLO"), HELLO leaves the operating
; system's message flag clear, so the operating system shows X again as
; soon as HELLO returns (" 0.0000" for a zero X); a breakpoint at HELLO's
; rtn shows "HELLO".
        .name   "HELLO"
HELLO:  disoff
        distog
        ldi     0x0fd
        pfad=c
        show    'H'             ; HELLO, then seven blanks that push it
        show    'E'             ; to the left end: all twelve characters
        show    'L'             ; of the display are written
        show    'L'
        show    'O'
        ldi     ' ' & 0x3f
        pt=     7               ; pt counts the blanks, 7 down to 1
blank$: slsabc
        dec     pt
        ?pt=    0
        gonc    blank$
        c=0     x
        pfad=c
        rtn

; The entries the calculator polls (none used) and the page identity "HELO"
; backwards; the linker writes the page checksum into the word after them.
        .section TAIL
        .con    0, 0, 0, 0, 0, 0, 0
        .con    0x00f, 0x00c, 0x005, 0x008
