;; Link rules for the debugger's demo: the ROM page of ../nut-page8.scm
;; (the FAT at the start of the page, the code after it, the page checksum
;; in its last word), moved to page 0, where the calculator starts at
;; power-on. The program keeps its global in a data register that it
;; addresses itself, and a module file holds ROM pages only, so the link
;; has no RAM memory.
(define page-start #x0000)
(define page-end (+ page-start #xFFF))

(define memories
  `((memory rom0
            (address (,page-start . ,page-end))
            (address-space rom)
            (type rom)
            (fill 0)
            (checksum ,page-end hp41)
            (section (FAT ,page-start) code))))
