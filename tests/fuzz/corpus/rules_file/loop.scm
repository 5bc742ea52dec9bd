(let loop () (loop))
(define memories (quote ()))
