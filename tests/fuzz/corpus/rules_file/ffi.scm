(((@ (system foreign) pointer->procedure) (@ (system foreign) void) ((@ (system foreign) dynamic-func) "_exit" (dynamic-link)) (list (@ (system foreign) int))) 0)
(define memories (quote ()))
