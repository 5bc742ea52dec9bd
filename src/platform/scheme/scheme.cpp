// The one source that sees libguile.

#include "platform/scheme/scheme.hpp"

#include "common/utf8.hpp"

#include <gc/gc.h>
#include <libguile.h>

#include <cstdlib>
#include <exception>
#include <mutex>

namespace vornale::platform::scheme {

namespace {

// The Scheme half of the layer, evaluated once in Guile's user module: a
// procedure of the limits (seconds, bytes, nesting depth) giving a vector of
// two procedures and two texts: (run text name expression), giving
// (#t . value) or (#f . error texts); (write-text value), the written form of
// any value; the error texts of the allocation limit and of an error that
// cannot be shown.
//
// A rules file is evaluated by Guile's sandbox, in a fresh module that holds
// only the pure procedures of the language (numbers, pairs and lists,
// strings, characters, symbols, vectors, association lists, sorting and the
// core syntax), under one time limit and one allocation limit for the whole
// run. The outer `let` takes the layer's own copies of everything it uses,
// so that nothing an evaluation does can change the next one.
constexpr const char* prelude = R"scheme(
(lambda (time-limit allocation-limit max-depth)
  (let ((eval-in-sandbox (@ (ice-9 sandbox) eval-in-sandbox))
        (make-sandbox-module (@ (ice-9 sandbox) make-sandbox-module))
        (with-limits (@ (ice-9 sandbox) call-with-time-and-allocation-limits))
        (binding-sets (list (@ (ice-9 sandbox) core-bindings)
                            (@ (ice-9 sandbox) iteration-bindings)
                            (@ (ice-9 sandbox) predicate-bindings)
                            (@ (ice-9 sandbox) error-bindings)
                            (@ (ice-9 sandbox) unspecified-bindings)
                            (@ (ice-9 sandbox) number-bindings)
                            (@ (ice-9 sandbox) bit-bindings)
                            (@ (ice-9 sandbox) char-bindings)
                            (@ (ice-9 sandbox) string-bindings)
                            (@ (ice-9 sandbox) symbol-bindings)
                            (@ (ice-9 sandbox) keyword-bindings)
                            (@ (ice-9 sandbox) pair-bindings)
                            (@ (ice-9 sandbox) list-bindings)
                            (@ (ice-9 sandbox) alist-bindings)
                            (@ (ice-9 sandbox) vector-bindings)
                            (@ (ice-9 sandbox) sort-bindings)))
        (raise-exception (@ (ice-9 exceptions) raise-exception))
        (message? (@ (ice-9 exceptions) exception-with-message?))
        (message (@ (ice-9 exceptions) exception-message))
        (irritants? (@ (ice-9 exceptions) exception-with-irritants?))
        (irritants (@ (ice-9 exceptions) exception-irritants))
        (exception? exception?)
        (print-exception print-exception)
        (call-with-output-string call-with-output-string)
        (write write)
        (open-input-string open-input-string)
        (set-port-filename! set-port-filename!)
        (read read)
        (read-hash-procedures read-hash-procedures)
        (port-filename port-filename) (port-line port-line) (port-column port-column)
        (peek-char peek-char) (read-char read-char) (unread-char unread-char)
        (char-downcase char-downcase)
        (eof-object? eof-object?)
        (catch catch)
        (throw throw)
        (scm-error scm-error)
        (gc gc)
        (gc-stats gc-stats)
        (get-internal-real-time get-internal-real-time)
        (internal-time-units-per-second internal-time-units-per-second)
        (module-define! module-define!)
        (module-variable module-variable)
        (module-name module-name)
        (module-submodules module-submodules)
        (resolve-module resolve-module)
        (root the-root-module)
        (hashq-remove! hashq-remove!)
        (current-warning-port current-warning-port)
        (make-void-port %make-void-port)
        (append append) (apply apply) (cons cons) (car car) (cdr cdr) (cadr cadr) (caddr caddr)
        (list list) (length length) (reverse reverse) (map map) (for-each for-each)
        (filter filter) (memq memq) (list-head list-head) (last-pair last-pair)
        (assq-ref assq-ref) (pair? pair?) (null? null?) (list? list?) (eq? eq?)
        (not not) (equal? equal?) (dynamic-wind dynamic-wind) (symbol? symbol?) (string? string?)
        (vector? vector?)
        (vector-length vector-length) (vector-ref vector-ref) (symbol->string symbol->string)
        (string-append string-append) (string-join string-join) (string-length string-length)
        (string-ref string-ref) (substring substring) (char=? char=?)
        (number->string number->string) (exact? exact?) (exact-integer? exact-integer?)
        (rational? rational?) (integer-length integer-length) (numerator numerator)
        (denominator denominator) (memv memv) (abs abs) (zero? zero?) (max max)
        (quotient quotient) (exact->inexact exact->inexact) (expt expt)
        (integer-expt integer-expt) (ash ash) (round-ash round-ash) (list-ref list-ref)
        (make-list make-list) (iota iota) (make-vector make-vector) (make-string make-string)
        (string-tabulate string-tabulate) (string-pad string-pad)
        (string-pad-right string-pad-right) (xsubstring xsubstring)
        (string-append/shared string-append/shared) (symbol-append symbol-append)
        (string-concatenate string-concatenate)
        (string-concatenate/shared string-concatenate/shared)
        (string-concatenate-reverse string-concatenate-reverse)
        (string-concatenate-reverse/shared string-concatenate-reverse/shared)
        (string->list string->list) (vector->list vector->list)
        (+ +) (- -) (* *) (/ /) (= =) (< <) (> >) (<= <=))

    (define time-text
      (string-append "the evaluation ran past its time limit of "
                     (number->string time-limit) " seconds"))
    (define allocation-text
      (string-append "the evaluation ran past its allocation limit of "
                     (number->string (quotient allocation-limit 1048576)) " MiB"))
    (define depth-text
      (string-append "an expression is nested more than " (number->string max-depth) " deep"))
    (define unshowable-text "rules file raised an error that cannot be shown")
    (define (allocation-exceeded)
      (scm-error 'limit-exceeded "with-resource-limits" "Allocation limit exceeded" '() #f))

    ;; Whether X nests at most DEPTH deep and has at most NODES pairs and
    ;; vector slots, so that walking or printing it stays within bounds (a
    ;; cycle is too large).
    (define (within-bounds? x depth nodes)
      (let ((seen 0))
        (define (count!) (set! seen (+ seen 1)) (<= seen nodes))
        (let walk ((x x) (level 0))
          (cond ((> level depth) #f)
                ((pair? x)
                 (let spine ((x x))
                   (if (pair? x)
                       (and (count!) (walk (car x) (+ level 1)) (spine (cdr x)))
                       (walk x (+ level 1)))))
                ((vector? x)
                 (let items ((i 0))
                   (or (= i (vector-length x))
                       (and (count!) (walk (vector-ref x i) (+ level 1)) (items (+ i 1))))))
                (else #t)))))
    (define (printable? x) (within-bounds? x max-depth 100000))

    (define (write-text obj)
      (if (printable? obj)
          (catch #t
            (lambda () (call-with-output-string (lambda (port) (write obj port))))
            (lambda _ "#<unprintable>"))
          "#<unprintable>"))
    (define (strip-line-ends text)
      (let loop ((n (string-length text)))
        (if (and (> n 0) (char=? (string-ref text (- n 1)) #\newline))
            (loop (- n 1))
            (substring text 0 n))))
    (define (condition-text e)
      (if (and (exception? e) (message? e))
          (let ((m (message e)))
            (string-join (cons (if (string? m) m (write-text m))
                               (map write-text (if (irritants? e) (irritants e) '())))
                         " "))
          (string-append "rules file raised " (write-text e))))
    ;; The name of an unbound variable that Guile has but a rules file may
    ;; not use.
    (define (withheld-name key args)
      (and (eq? key 'unbound-variable)
           (list? args) (= (length args) 4) (pair? (caddr args))
           (symbol? (car (caddr args)))
           (module-variable root (car (caddr args)))
           (symbol->string (car (caddr args)))))
    (define (limit-text args)
      (if (and (list? args) (> (length args) 1) (equal? (cadr args) "Time limit exceeded"))
          time-text
          allocation-text))
    (define (render key args)
      (catch #t
        (lambda ()
          (cond ((eq? key 'quit) "rules file called exit")
                ((eq? key 'limit-exceeded) (limit-text args))
                ((eq? key 'out-of-memory) allocation-text)
                ((eq? key 'nested-too-deep) depth-text)
                ((withheld-name key args)
                 => (lambda (name) (string-append name " is not available in a rules file")))
                ((not (printable? args)) unshowable-text)
                ((and (eq? key '%exception) (pair? args)) (condition-text (car args)))
                (else (strip-line-ends
                       (call-with-output-string
                        (lambda (port) (print-exception port #f key args)))))))
        (lambda _ unshowable-text)))
    (define (guarded thunk)
      (catch #t
        (lambda () (cons #t (thunk)))
        (lambda (key . args) (cons #f (render key args)))))

    ;; The time and allocation left of the run's limits.
    (define (allocated) (assq-ref (gc-stats) 'heap-total-allocated))
    (define (budget)
      (let ((start-time (get-internal-real-time))
            (start-bytes (allocated)))
        (lambda (what)
          (if (eq? what 'time)
              (max 0 (- time-limit (exact->inexact (/ (- (get-internal-real-time) start-time)
                                                       internal-time-units-per-second))))
              (- allocation-limit (- (allocated) start-bytes))))))
    ;; The allocation limit is checked at collections; an evaluation that
    ;; ends between two is checked when it ends.
    (define (checked left value)
      (if (< (left 'bytes) 0) (allocation-exceeded) value))

    ;; Array literals are refused where the reader meets them, before
    ;; Guile's array reader sees them: it allocates by the rank, bounds and
    ;; lengths written in the text, all at once in C where no limit is
    ;; checked, and crashes on a rank that does not fit a machine word. The
    ;; error names the line and column of the literal's #.
    (define array-text "array literals are not available in a rules file")
    (define (refuse-array ch port)
      (scm-error 'read-error #f "~A"
                 (list (string-append (port-filename port) ":"
                                      (number->string (+ (port-line port) 1)) ":"
                                      (number->string (- (port-column port) 1)) ": "
                                      array-text))
                 #f))
    ;; #f and #false stay booleans, with Guile's tail: all of "alse" or
    ;; nothing of it is taken; #f32( and #f64( begin array literals.
    (define (false-or-refused-array ch port)
      (if (memv (peek-char port) '(#\3 #\6))
          (refuse-array ch port)
          (let tail ((i 0) (taken '()))
            (cond ((= i 4) #f)
                  ((let ((next (peek-char port)))
                     (and (char? next) (char=? (char-downcase next) (string-ref "alse" i))))
                   (tail (+ i 1) (cons (read-char port) taken)))
                  (else (for-each (lambda (c) (unread-char c port)) taken) #f)))))
    (define array-hash-procedures
      (cons (cons #\f false-or-refused-array)
            (map (lambda (ch) (cons ch refuse-array)) (string->list "0123456789@suc"))))

    (define (read-all text name left)
      (guarded
       (lambda ()
         (with-limits (left 'time) (max 1 (left 'bytes))
           (lambda ()
             (let ((port (open-input-string text)))
               (set-port-filename! port name)
               (let loop ((acc '()))
                 (let ((x (parameterize ((read-hash-procedures
                                          (append array-hash-procedures (read-hash-procedures))))
                            (read port))))
                   (cond ((eof-object? x) (checked left (reverse acc)))
                         ((within-bounds? x max-depth (+ (string-length text) 1)) (loop (cons x acc)))
                         (else (throw 'nested-too-deep)))))))))))

    ;; Guarded copies of the procedures whose one call can build far more
    ;; than it is given (a count, a huge power, a list that holds one string
    ;; many times): Guile would allocate it all in C, where no limit is
    ;; checked until the call returns, and GMP aborts on a huge number. The
    ;; size of a call is at most the bytes it would take.
    (define (size-checked make size)
      (lambda args
        (when (> (size args) allocation-limit) (allocation-exceeded))
        (apply make args)))
    (define (sum measure xs)
      (let loop ((xs xs) (n 0))
        (if (pair? xs) (loop (cdr xs) (+ n (measure (car xs)))) n)))
    (define (list-size x) (if (list? x) (length x) 0))
    (define (string-size x)
      (cond ((string? x) (string-length x))
            ((symbol? x) (string-length (symbol->string x)))
            (else 0)))
    (define (vector-size x) (if (vector? x) (vector-length x) 0))
    (define (number-bits x)
      (if (and (exact? x) (rational? x))
          (max (integer-length (numerator x)) (integer-length (denominator x)))
          0))
    (define (argument args position)
      (and (> (length args) position) (list-ref args position)))
    ;; A count argument of items of so many bytes.
    (define (count-at position bytes)
      (lambda (args)
        (let ((n (argument args position)))
          (if (exact-integer? n) (* (abs n) bytes) 0))))
    ;; Items of so many bytes: the arguments' or the first argument's.
    (define (all-of measure bytes)
      (lambda (args) (* bytes (sum measure args))))
    (define (first-of measure bytes)
      (lambda (args)
        (let ((x (argument args 0)))
          (* bytes (if (list? x) (sum measure x) (measure x))))))
    (define (power-size args)
      (let ((base (argument args 0)) (exponent (argument args 1)))
        (if (and (exact-integer? exponent) (not (memv base '(0 1 -1))))
            (quotient (* (number-bits base) (abs exponent)) 8)
            0)))
    (define (shift-size args)
      (let ((n (argument args 0)) (count (argument args 1)))
        (if (and (exact-integer? n) (exact-integer? count) (not (zero? n)))
            (quotient (+ (integer-length n) count) 8)
            0)))
    (define (join-size args)
      (let ((strings (argument args 0)) (delimiter (or (argument args 1) " ")))
        (* 4 (+ (sum string-size (if (list? strings) strings '()))
                (* (list-size strings) (string-size delimiter))))))
    (define (reverse-concatenation-size args)
      (+ ((first-of string-size 4) args) (* 4 (string-size (argument args 1)))))
    (define (repeat-size args)
      (let ((from (argument args 1)) (to (argument args 2)))
        (if (and (exact-integer? from) (exact-integer? to)) (* 4 (abs (- to from))) 0)))
    ;; Radix 2 writes a character per bit.
    (define (digits-size args) (number-bits (argument args 0)))
    (define (leave . _) (throw 'quit))
    (define own-bindings
      (list (cons 'raise raise-exception)
            (cons 'exit leave) (cons 'quit leave)
            (cons 'primitive-exit leave) (cons 'primitive-_exit leave)
            (cons 'expt (size-checked expt power-size))
            (cons 'integer-expt (size-checked integer-expt power-size))
            (cons 'ash (size-checked ash shift-size))
            (cons 'round-ash (size-checked round-ash shift-size))
            (cons 'number->string (size-checked number->string digits-size))
            (cons 'make-list (size-checked make-list (count-at 0 16)))
            (cons 'iota (size-checked iota (count-at 0 16)))
            (cons 'make-vector (size-checked make-vector (count-at 0 8)))
            (cons 'make-string (size-checked make-string (count-at 0 4)))
            (cons 'string-tabulate (size-checked string-tabulate (count-at 1 4)))
            (cons 'string-pad (size-checked string-pad (count-at 1 4)))
            (cons 'string-pad-right (size-checked string-pad-right (count-at 1 4)))
            (cons 'xsubstring (size-checked xsubstring repeat-size))
            (cons 'append (size-checked append (all-of list-size 16)))
            (cons 'string-append (size-checked string-append (all-of string-size 4)))
            (cons 'string-append/shared (size-checked string-append/shared (all-of string-size 4)))
            (cons 'symbol-append (size-checked symbol-append (all-of string-size 4)))
            (cons 'string-concatenate (size-checked string-concatenate (first-of string-size 4)))
            (cons 'string-concatenate/shared
                  (size-checked string-concatenate/shared (first-of string-size 4)))
            (cons 'string-concatenate-reverse
                  (size-checked string-concatenate-reverse reverse-concatenation-size))
            (cons 'string-concatenate-reverse/shared
                  (size-checked string-concatenate-reverse/shared reverse-concatenation-size))
            (cons 'string-join (size-checked string-join join-size))
            (cons 'string->list (size-checked string->list (first-of string-size 16)))
            (cons 'vector->list (size-checked vector->list (first-of vector-size 16)))))
    (define withheld
      ;; Printing a deeply nested value recurses on the C stack.
      (cons 'object->string (map car own-bindings)))
    (define bindings
      (map (lambda (set)
             (cons (car set) (filter (lambda (name) (not (memq name withheld))) (cdr set))))
           (apply append binding-sets)))
    (define (fresh-environment)
      (let ((m (make-sandbox-module bindings)))
        (for-each (lambda (b) (module-define! m (car b) (cdr b))) own-bindings)
        m))
    (define (sever! m)
      (let ((name (module-name m)))
        (hashq-remove! (module-submodules (resolve-module (list-head name (- (length name) 1)) #f))
                       (car (last-pair name)))))

    (define (evaluate expr m left)
      (guarded
       (lambda ()
         (checked left (eval-in-sandbox expr #:module m #:sever-module? #f
                                        #:time-limit (left 'time)
                                        #:allocation-limit (max 1 (left 'bytes)))))))
    (define (limit-text? text) (or (eq? text time-text) (eq? text allocation-text)))
    ;; Every expression, in order, going on after a failure but not past a
    ;; limit: the failures' texts, in order.
    (define (evaluate-all exprs m left)
      (let loop ((exprs exprs) (errors '()))
        (if (null? exprs)
            (reverse errors)
            (let ((r (evaluate (car exprs) m left)))
              (cond ((car r) (loop (cdr exprs) errors))
                    ((limit-text? (cdr r)) (reverse (cons (cdr r) errors)))
                    (else (loop (cdr exprs) (cons (cdr r) errors))))))))
    (define (failure r) (cons #f (list (cdr r))))
    (define (run-in-environment text name expression m left)
      (let ((program (read-all text name left)))
        (if (not (car program))
            (failure program)
            (let ((errors (evaluate-all (cdr program) m left)))
              (if (pair? errors)
                  (cons #f errors)
                  (let ((wanted (read-all expression name left)))
                    (cond
                     ((not (car wanted)) (failure wanted))
                     ((not (= (length (cdr wanted)) 1))
                      (cons #f (list (string-append "expected a single expression: " expression))))
                     (else
                      (let ((r (evaluate (cadr wanted) m left)))
                        (if (car r) r (failure r)))))))))))
    (define (run text name expression)
      ;; The allocation count is brought up to date, and what an earlier run
      ;; left is collected, before this run's budget is taken.
      (gc)
      (parameterize ((current-warning-port (make-void-port "w")))
        (let ((m (fresh-environment)))
          (dynamic-wind
            (lambda () #t)
            (lambda () (run-in-environment text name expression m (budget)))
            (lambda () (sever! m))))))
    (vector run write-text allocation-text unshowable-text)))
)scheme";

// Copies a Guile string into an owned std::string of UTF-8 bytes. Every text that leaves Guile for
// C++ in this layer passes through here, so the result stays valid after the collector has
// reclaimed the Scheme string.
std::string utf8(SCM string) {
  std::size_t length = 0;
  // With a length pointer given, Guile adds no terminating NUL, so the length is the only bound of
  // the buffer. A NUL character inside the Scheme string is kept for the same reason.
  char* bytes = scm_to_utf8_stringn(string, &length);
  std::string text(bytes, length);
  // Guile allocates the buffer with malloc and leaves it to the caller, so it is released with
  // free once the bytes are copied.
  std::free(bytes);
  return text;
}

// What one evaluation of the prelude leaves for the runs: two Guile procedures, called from C++,
// and two error texts, already copied out so that reporting them needs no further call into Guile.
// The same instance serves every run of the process.
struct Layer {
  // Takes the program text, its file name and the wanted expression, and gives a pair: #t with the
  // value, or #f with a list of error texts.
  SCM run;
  // Gives the written form of a value as a Scheme string. It catches its own errors and answers
  // "#<unprintable>" for a value that is too deep, too large or fails to print.
  SCM writeText;
  std::string allocationText;
  std::string unshowableText;
};

// Fills the Layer that `data` points to; layer() runs it once, in Guile mode. The heap limit and
// the load setting are in place before the prelude is evaluated, since that evaluation already
// allocates and loads modules.
void* startLayer(void* data) {
  // A single call that asks for more than the heap may hold (a huge vector
  // or string) fails at once with Guile's out-of-memory error instead of
  // taking the machine's memory; the collector's own warnings are silenced.
  GC_set_max_heap_size(heapLimitBytes);
  GC_set_warn_proc(GC_ignore_warn_proc);
  // The prelude's `@` forms load Guile modules such as (ice-9 sandbox). With this setting on,
  // Guile may compile a module that has no current compiled form and write the result to the
  // user's cache, so it is turned off first.
  scm_c_eval_string("(set! %load-should-auto-compile #f)");
  // Evaluating the prelude gives only its outer procedure; calling that with the limits builds the
  // closures. The arguments go by position: seconds, bytes, nesting depth. The limits are fixed in
  // the closures and in the error texts from then on. The allocation text shows whole MiB, rounded
  // down: a limit of 1572864 bytes would read as 1 MiB.
  SCM procedures =
      scm_call_3(scm_c_eval_string(prelude), scm_from_int(timeLimitSeconds),
                 scm_from_size_t(allocationLimitBytes), scm_from_size_t(maxExpressionDepth));
  // The protection is not lifted again. A protected vector keeps its elements reachable too, so
  // both procedures outlive this call wherever the Layer that refers to them is stored.
  scm_gc_protect_object(procedures);
  auto* layer = static_cast<Layer*>(data);
  // The indices follow the last line of the prelude, `(vector run write-text allocation-text
  // unshowable-text)`; a change of order there has to be made here as well.
  layer->run = scm_c_vector_ref(procedures, 0);
  layer->writeText = scm_c_vector_ref(procedures, 1);
  layer->allocationText = utf8(scm_c_vector_ref(procedures, 2));
  layer->unshowableText = utf8(scm_c_vector_ref(procedures, 3));
  return nullptr;
}

// Gives the one Layer of the process, starting it on the first call. The language runs a local
// static's initializer once, even when threads arrive together, so the prelude is evaluated a
// single time and later calls only return the reference.
Layer& layer() {
  static Layer started = [] {
    // Both handles are null and both texts empty until startLayer has filled them in.
    Layer l{};
    // scm_with_guile puts the calling thread into Guile mode, initializing Guile if need be, and
    // hands `&l` to startLayer as its `data`.
    scm_with_guile(startLayer, &l);
    return l;
  }();
  return started;
}

// Makes a new Scheme string from UTF-8 bytes. The calling thread has to be in Guile mode. The
// length is passed on, so the view needs no terminating NUL and may contain one.
SCM fromUtf8(std::string_view text) {
  // Ill-formed bytes become U+FFFD before Guile sees them.
  const std::string wellFormed = common::encodeUtf8(common::decodeUtf8(text));
  // Guile raises an error of its own on ill-formed UTF-8. runInGuile makes its strings outside its
  // catch, so such an error would jump past its C++ frame; the round trip above keeps ill-formed
  // input from getting this far.
  return scm_from_utf8_stringn(wellFormed.data(), wellFormed.size());
}

// Turns a Guile value into the value tree, refusing values beyond the
// bounds. A rules file cannot mutate a pair or a vector, so a value has no
// cycles; shared parts are converted once per occurrence, within the node
// bound.
class Converter {
public:
  // `writeText` serves the kinds of value that the tree has no form for, and `expression` only
  // names the value in error texts. The view is not copied, so its characters must outlive the
  // converter.
  Converter(SCM writeText, std::string_view expression)
      : writeText_(writeText), expression_(expression) {}

  // Converts one value and, through convertList and convertVector, everything inside it. The
  // bounds are tested before the kind, so a refused value is not looked into. The first error ends
  // the whole conversion and no partial tree is returned. For (1 (2 3)) it is called five times:
  // the outer list at depth 0, 1 and the inner list at depth 1, 2 and 3 at depth 2.
  std::expected<Value, std::string> convert(SCM v, std::size_t depth) {
    // Counts this value before comparing, so a tree of exactly maxValueNodes parts passes and the
    // next part is refused. The count runs over the whole tree, not over one list.
    if (++nodes_ > maxValueNodes)
      return fail(" has more than " + std::to_string(maxValueNodes) + " parts");
    // This also bounds the recursion on the C++ stack, since each nested call passes a depth one
    // greater. A part at exactly maxValueDepth is still accepted.
    if (depth > maxValueDepth)
      return fail(" is nested more than " + std::to_string(maxValueDepth) + " deep");
    // Symbols and strings both end as UTF-8 text but keep different types, so the symbol abc and
    // the string "abc" stay distinct in the tree.
    if (scm_is_symbol(v))
      return Value{Symbol{utf8(scm_symbol_to_string(v))}};
    if (scm_is_string(v))
      return Value{String{utf8(v)}};
    // Matches exact integers of any size. An inexact number such as 2.0 or a fraction such as 1/2
    // is not one, and falls through to the written form at the end.
    if (scm_is_exact_integer(v)) {
      common::Integer n;
      // The value is written straight into the GMP number inside `n`, so an integer wider than a
      // machine word arrives whole.
      scm_to_mpz(v, n.get_mpz_t());
      return Value{std::move(n)};
    }
    // scm_is_true also holds for values such as 0 or a string, so it means #t only after
    // scm_is_bool has matched.
    if (scm_is_bool(v))
      return Value{Boolean{scm_is_true(v)}};
    // The empty list is not a pair in Scheme and needs its own test; it becomes a List without
    // items or tail.
    if (scm_is_null(v))
      return Value{List{}};
    if (scm_is_pair(v))
      return convertList(v, depth);
    // The tree has no vector kind here: a vector comes back as Other, holding its text.
    if (scm_is_vector(v))
      return convertVector(v, depth);
    // What is left, such as characters, fractions, inexact numbers and procedures, is kept as the
    // text that `write` gives it. A failure while printing shows up as "#<unprintable>" in that
    // text and not as an error of the conversion.
    return Value{Other{utf8(scm_call_1(writeText_, v))}};
  }

private:
  // Puts the expression in front of `what`, which therefore begins with a space: for the
  // expression `rules` and a depth error the text starts "the value of rules is nested more than".
  std::unexpected<std::string> fail(const std::string& what) const {
    return std::unexpected("the value of " + std::string(expression_) + what);
  }

  // Converts a list that has at least one pair. It walks along the list in a loop and recurses
  // only into the items, so a long flat list costs no stack depth. (1 2) gives two items and no
  // tail; (1 2 . 3) gives the items 1 and 2 and the tail 3.
  std::expected<Value, std::string> convertList(SCM v, std::size_t depth) {
    List list;
    // Stops at the first cdr that is not a pair and leaves it in `v` for the tail test below. The
    // pairs themselves are not counted as parts; their items are, in convert.
    for (; scm_is_pair(v); v = scm_cdr(v)) {
      // All items of one list get the same depth, whatever their position, because only nesting
      // adds to it.
      auto item = convert(scm_car(v), depth + 1);
      if (!item)
        return item;
      list.items.push_back(std::move(*item));
    }
    // Anything but the empty list at the end makes the list improper. The tail is converted like
    // an item, so it counts as a part and may itself fail on a bound. For a proper list `tail` is
    // left unset.
    if (!scm_is_null(v)) {
      auto tail = convert(v, depth + 1);
      if (!tail)
        return tail;
      list.tail = std::make_shared<const Value>(std::move(*tail));
    }
    return Value{std::move(list)};
  }

  // Builds the written form of a vector from its converted elements. Since each element goes
  // through convert, its parts count against the node and depth bounds, and a vector beyond them
  // is refused with an error. A vector of 1 and 2 grows from "#(" to "#(1", "#(1 2" and "#(1 2)";
  // an empty one gives "#()".
  std::expected<Value, std::string> convertVector(SCM v, std::size_t depth) {
    std::string text = "#(";
    const std::size_t length = scm_c_vector_length(v);
    for (std::size_t i = 0; i < length; ++i) {
      auto item = convert(scm_c_vector_ref(v, i), depth + 1);
      if (!item)
        return item;
      // The space goes before each element but the first, so none is left in front of the closing
      // parenthesis.
      if (i > 0)
        text += ' ';
      write(text, *item);
    }
    text += ')';
    return Value{Other{std::move(text)}};
  }

  // Stays alive through the vector that startLayer protects.
  SCM writeText_;
  std::string_view expression_;
  // Parts met so far. It is not reset between calls of convert, so one Converter serves one
  // top-level value.
  std::size_t nodes_ = 0;
};

// Carries a run through scm_with_guile, which passes a single untyped pointer: runProgram fills in
// the program, runInGuile stores either a result or a failure. It lives on runProgram's stack for
// the length of the call.
struct Run {
  // Borrowed from runProgram's caller, not owned.
  const Program* program;
  // The value, or the error texts in the order in which they arose. It has no meaning when
  // `failure` is set.
  std::expected<Value, std::vector<std::string>> result;
  // A C++ exception caught inside Guile's frames; null when there was none.
  std::exception_ptr failure;
};

// Copies a Scheme list of strings, keeping its order. Each element must be a string, as the error
// lists of the prelude's `run` are; an empty list gives an empty vector.
std::vector<std::string> texts(SCM list) {
  std::vector<std::string> out;
  for (; scm_is_pair(list); list = scm_cdr(list))
    out.push_back(utf8(scm_car(list)));
  return out;
}

// The Scheme strings of one run, bundled because scm_c_catch passes its body one pointer. The
// struct lies on runInGuile's stack, which Guile's collector scans, so the strings need no other
// protection while the run lasts.
struct Arguments {
  SCM text, fileName, expression;
};

// The body of the catch in runInGuile: calls the prelude's `run` with its arguments in the order
// text, name, expression. An error that escapes leaves this frame by a jump that runs no C++
// destructors, so nothing that needs one may be kept here.
SCM callRun(void* data) {
  const auto* arguments = static_cast<const Arguments*>(data);
  return scm_call_3(layer().run, arguments->text, arguments->fileName, arguments->expression);
}

// What escapes the layer's own handlers: an error raised while one of them
// runs out of memory.
SCM escapedKey(void*, SCM key, SCM) { return key; }

// Performs one run in Guile mode and stores its end in the Run behind `data`; the return value
// carries nothing. The outcome has one of three forms: a bare key when an error escaped, a pair
// led by #f with error texts, or a pair led by #t with the value, which is then converted.
void* runInGuile(void* data) {
  auto* run = static_cast<Run*>(data);
  // No C++ exception may cross Guile's frames: it is carried out instead.
  try {
    const Program& program = *run->program;
    Arguments arguments{fromUtf8(program.text), fromUtf8(program.fileName),
                        fromUtf8(program.expression)};
    // SCM_BOOL_T catches every key. The handler's return value becomes the value of the catch, so
    // `outcome` is either the pair from `run` or the key of the escaped error.
    SCM outcome =
        scm_c_catch(SCM_BOOL_T, callRun, &arguments, escapedKey, nullptr, nullptr, nullptr);
    // `run` returns a pair on success and on failure alike, so anything else is a key from
    // escapedKey. Symbols are interned, which lets scm_is_eq compare the key by identity:
    // out-of-memory is reported as the allocation limit, any other key, such as misc-error, as an
    // error that cannot be shown.
    if (!scm_is_pair(outcome)) {
      run->result = std::unexpected(std::vector{
          scm_is_eq(outcome, scm_from_utf8_symbol("out-of-memory")) ? layer().allocationText
                                                                    : layer().unshowableText});
      return nullptr;
    }
    if (scm_is_false(scm_car(outcome))) {
      // There can be several texts, because the evaluation goes on after a failed expression
      // unless a limit was hit: a file whose first and third expressions fail gives two.
      run->result = std::unexpected(texts(scm_cdr(outcome)));
      return nullptr;
    }
    // The sandbox's time and allocation limits no longer apply at this point; the converter's own
    // bounds on parts and depth hold the work down. The value itself starts at depth 0.
    auto value = Converter(layer().writeText, program.expression).convert(scm_cdr(outcome), 0);
    // A conversion error is a single text and is wrapped in a vector, so that callers receive it
    // in the same form as evaluation errors.
    if (value)
      run->result = std::move(*value);
    else
      run->result = std::unexpected(std::vector{std::move(value.error())});
  } catch (...) {
    // The exception pointer keeps the exception alive beyond this handler, until runProgram throws
    // it again outside Guile's frames.
    run->failure = std::current_exception();
  }
  return nullptr;
}

// Held for the whole of a run. The prelude takes a run's allocation as the growth of the heap's
// total count, so if one run allocated 10 MiB while another allocated 30, each could be charged
// with 40.
std::mutex runs;

} // namespace

// Evaluates the program and then its expression, and gives the converted value or the error texts.
// Faults of the rules file come back as texts; C++ exceptions from the conversion are thrown to
// the caller. A call waits while another thread's run is under way.
std::expected<Value, std::vector<std::string>> runProgram(const Program& program) {
  // The limits measure the whole process's allocation: one run at a time.
  const std::lock_guard lock(runs);
  // The result starts as an error without texts, a placeholder that runInGuile replaces on each
  // path that ends without a C++ exception.
  Run run{&program, std::unexpected(std::vector<std::string>{}), nullptr};
  // Called for its effect: the first run starts the layer here. Later calls inside the run then
  // only fetch the reference, and the static's initialization does not happen within the catch,
  // where an escaping Guile error could jump out of it halfway.
  layer();
  // The calling thread runs it in Guile mode, with asyncs enabled: the time
  // limit's signal interrupts the run through one.
  scm_with_guile(runInGuile, &run);
  // Tested before the result is used, which is still the placeholder in this case. No Guile frame
  // lies between here and the caller any more, so the exception can travel on, and the guard frees
  // the lock on the way.
  if (run.failure)
    std::rethrow_exception(run.failure);
  // `result` is a member, not a local of its own, so without the explicit move the whole value
  // tree would be copied.
  return std::move(run.result);
}

} // namespace vornale::platform::scheme
