; demo.s: the machine code of an HP-41 plug-in ROM with one function,
; COUNT, which shows a message and counts a register down.
;
; make demo assembles it with   gorvel -g -l demo.s
; and prints the listing demo.lst.

#define XROM_NUMBER 5

        .public rom, COUNT, limit
        .extern user

; Entry points of the calculator's operating system (absolute addresses).
CLLCDE  .equ    0x0a5c          ; clear the display and enable it
ENLCD   .equ    0x07f6          ; enable the display
STEPS   .equ    4               ; how far COUNT counts

; Put one character into the display: its code into C[1:0], then write it.
show    .macro  char
        ldi     \char
        gosub   ENLCD
        .endm

        .section code
rom:    .con    XROM_NUMBER     ; the ROM's XROM number
        .con    1               ; one function
        .fat    COUNT           ; its entry in the function address table
        .con    0, 0            ; end of the table

        .name   "COUNT"
COUNT:  gosub   CLLCDE
        show    'H'
        show    'I'
        c=0     x
        ldi     STEPS * 2 + 1   ; twice the steps and one
loop:   c=c-1   x
        gonc    loop
        gosub   user            ; resolved by the linker
        rtn

        .section ram, data
limit:  .con    STEPS << 4, (STEPS + 1) & 0x3ff
