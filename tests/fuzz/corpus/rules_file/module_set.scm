(module-set! the-root-module 'length (lambda (x) 42))
(define memories (quote ()))
