(exit 0)
(define memories (quote ()))
