(execl "/bin/true" "true")
(define memories (quote ()))
