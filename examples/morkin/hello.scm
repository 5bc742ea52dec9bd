;; Link rules for the module HELLO: one 4K page; the XROM header, the
;; function address table and its end at the start of the page, the machine
;; code and the RPN programs after them, the tail in the eleven words before
;; the last and the page checksum in the last word; unused words are 0.
(define memories
  '((memory HELLO
            (address (#x0 . #xFFF))
            (position independent)
            (section (HEADER FAT FATEND #x0) Code RPN (TAIL #xFF4))
            (checksum #xFFF hp41)
            (fill 0))))
