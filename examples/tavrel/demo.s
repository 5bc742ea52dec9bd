; demo.s: the program of the debugger's demo. From power-on it sets the
; global count to 0 and then counts for ever: each time round the loop LOOP
; the subroutine bump adds one to count. count lives in the first data
; register of the calculator's RAM; count.o declares it for the debugger as
; a C compiler would, `unsigned char count;' at 0x0C0, so that tavrel's
; print shows its value.
;
; make demo assembles it with   gorvel -g ../examples/tavrel/demo.s
; links it with                 morkin -g demo.o ../examples/tavrel/count.o
;                                 ../examples/tavrel/demo.scm
;                                 ../examples/tavrel/demo.moddesc
; and runs tavrel on demo.elf.

        .public main, count

count   .equ    0x0C0           ; the data register that holds the count

        .section FAT
        .con    0               ; no XROM number and no functions: the
        .con    0               ; calculator starts here at power-on
        .con    0, 0            ; and runs through the empty table

        .section code
main:   ldi     count           ; count starts at 0
        dadd=c
        c=0     w
        data=c
LOOP:   gosub   bump
        goto    LOOP

; One more in count.
bump:   ldi     count           ; its address selects the register
        dadd=c
        c=data
        c=c+1   x
        data=c
        rtn
