; hello.s: the machine code of a one-page HP-41 plug-in module, HELLO, with
; XROM number 9. Its function HELLO shows "HELLO" in the display; the RPN
; program HYPOT of examples/quenlo/hypot.rpn is the module's second
; function, its entry in the function address table comes from its own
; object.
;
; make demo assembles it with   gorvel hello.s
; and links it with hypot.o and hello.scm into hello.mod.

        .public HELLO

CLLCDE  .equ    0x0a5c          ; clear the display and enable it
ENLCD   .equ    0x07f6          ; enable the display

; Put one character into the display.
show    .macro  char
        ldi     \char
        gosub   ENLCD
        .endm

        .section HEADER
        .con    9               ; XROM number
        .con    2               ; HELLO and HYPOT

        .section FAT
        .fat    HELLO

        .section FATEND
        .con    0, 0

        .section Code
        .name   "HELLO"
HELLO:  gosub   CLLCDE
        show    'H'
        show    'E'
        show    'L'
        show    'L'
        show    'O'
        rtn

; The entries the calculator polls (none used) and the page identity "HELO"
; backwards; the linker writes the page checksum into the word after them.
        .section TAIL
        .con    0, 0, 0, 0, 0, 0, 0
        .con    0x00f, 0x00c, 0x005, 0x008
