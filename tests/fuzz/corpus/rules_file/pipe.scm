(open-input-pipe "echo x > out.txt")
(define memories (quote ()))
