; demo.s: the machine code of an HP-41 plug-in ROM with one function,
; COUNT, which writes HI at the right end of the display and counts a
; register down. HI stays in the display only until COUNT returns (a
; breakpoint in COUNT after the two characters shows it): called on the
; calculator's operating system (XEQ "COUNT"), COUNT leaves the operating
; system's message flag clear, so the operating system shows X again as
; soon as COUNT returns.
;
; make demo assembles it with   gorvel -g -l demo.s
; and prints the listing demo.lst.

#define XROM_NUMBER 5

        .public rom, COUNT, limit
        .extern user

; Entry points of the calculator's operating system (absolute addresses).
CLLCDE  .equ    0x0a5c          ; clear the display
ENLCD   .equ    0x07f6          ; select the display, the peripheral 0xfd
STEPS   .equ    4               ; how far COUNT counts

; Shift one character into the selected display at its right end: the
; display's character code (of '@' to '_' and ' ' to '?' the ASCII code's
; low six bits) into C, then slsabc, a write of the display's register 15
; (regn=c 15 in the listing), moves the characters one place to the left
; and writes C's three low digits as the new last.
show    .macro  char
        ldi     \char & 0x3f
        slsabc
        .endm

        .section code
rom:    .con    XROM_NUMBER     ; the ROM's XROM number
        .con    1               ; one function
        .fat    COUNT           ; its entry in the function address table
        .con    0, 0            ; end of the table

        .name   "COUNT"
COUNT:  gosub   CLLCDE
        gosub   ENLCD
        show    'H'
        show    'I'
        c=0     x               ; RAM selected again
        pfad=c
        ldi     STEPS * 2 + 1   ; twice the steps and one
loop:   c=c-1   x
        gonc    loop
        gosub   user            ; resolved by the linker
        rtn

        .section ram, data
limit:  .con    STEPS << 4, (STEPS + 1) & 0x3ff
