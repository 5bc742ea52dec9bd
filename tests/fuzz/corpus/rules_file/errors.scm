(car 5) (error "second" 'x) (raise 42)
(define memories (quote ()))
