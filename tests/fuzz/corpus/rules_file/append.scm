(define l (apply append (make-list 100000 (iota 1000))))
(define memories (quote ()))
