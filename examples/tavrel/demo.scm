;; Link rules for the debugger's demo: the ROM page of ../nut-page8.scm,
;; page 8 with the FAT at its start, the code after it and the page
;; checksum in its last word. The program keeps its global in a data
;; register that it addresses itself, so the link has no RAM memory.
(define page-start #x8000)
(define page-end (+ page-start #xFFF))

(define memories
  `((memory rom8
            (address (,page-start . ,page-end))
            (address-space rom)
            (type rom)
            (fill 0)
            (checksum ,page-end hp41)
            (section (FAT ,page-start) code))))
