(system "echo x > out.txt")
(define memories (quote ()))
