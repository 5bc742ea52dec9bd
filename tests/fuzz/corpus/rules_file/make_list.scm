(make-list 300000000 1)
(define memories (quote ()))
