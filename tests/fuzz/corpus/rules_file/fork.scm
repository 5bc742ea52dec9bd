(primitive-fork)
(define memories (quote ()))
