(load "other.scm") (use-modules (ice-9 popen))
(define memories (quote ()))
