(define l (list 1)) (set-cdr! l l) (assoc 2 l)
(define memories (quote ()))
