(define memories (quote ((memory m (address (0 . 10)))))
(define x (list 1 2)
