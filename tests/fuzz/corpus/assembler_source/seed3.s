; A small ROM routine: a public entry, a local loop, a macro used twice,
; an external call, data words and a data section.
        .public entry, table
        .extern helper
COUNT   .equ    3

clrtwo  .macro  reg
        \reg=0  x
        .endm

        .section code
entry:  clrtwo  a
        clrtwo  c
        ldi     COUNT * 2 + 1
loop:   c=c-1   x
        gonc    loop
        gosub   helper
        rtn
table:  .con    1, COUNT, entry

        .section data, data
value:  .con    0x3ff
