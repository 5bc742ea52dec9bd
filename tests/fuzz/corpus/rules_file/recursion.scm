(define (f n) (+ 1 (f n))) (f 0)
(define memories (quote ()))
