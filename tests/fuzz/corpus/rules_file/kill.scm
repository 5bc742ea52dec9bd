(kill (getpid) SIGKILL)
(define memories (quote ()))
