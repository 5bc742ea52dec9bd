(call-with-output-file "out.txt" (lambda (port) (write 1 port)))
(define memories (quote ()))
