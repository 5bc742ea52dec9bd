(call-with-input-file "/etc/hostname" read-line)
(define memories (quote ()))
