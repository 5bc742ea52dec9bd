;; Link rules for an HP-41 application module: one 4K ROM page in page 8,
;; with its function address table (FAT) at the start of the page and the
;; page checksum in its last word, and the calculator's data registers as
;; RAM.

(define page-start #x8000)
(define page-end (+ page-start #xFFF))

(define memories
  `((memory rom8
            (address (,page-start . ,page-end))
            (address-space rom)
            (type rom)
            (fill 0)
            (checksum ,page-end hp41)
            (section (FAT ,page-start) code)
            (placement-group rom8-tables (type rodata) (section tables messages)))
    (memory ram
            (address (#x0C0 . #x1FF))
            (address-space ram)
            (type ram)
            (section data bss))
    (block stack (size 16))
    (base-address registers ram #x0C0)))
