// The one source that sees libguile.

#include "platform/scheme/scheme.hpp"

#include "common/utf8.hpp"

#include <libguile.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <unordered_set>

namespace vornale::platform::scheme {

namespace {

// The Scheme half of the layer, evaluated once in Guile's user module. It
// gives a vector of three procedures: (run text name load-path expression),
// giving (#t . value) or (#f . error texts); (write-text value), the written
// form of any value; and (install!), which makes the ways out of the process
// raise the exit error instead.
constexpr const char* prelude = R"scheme(
(let ()
  (define message? (@ (ice-9 exceptions) exception-with-message?))
  (define message (@ (ice-9 exceptions) exception-message))
  (define irritants? (@ (ice-9 exceptions) exception-with-irritants?))
  (define irritants (@ (ice-9 exceptions) exception-irritants))
  (define guile-load-path %load-path)
  (define (write-text obj)
    (catch #t
      (lambda () (call-with-output-string (lambda (port) (write obj port))))
      (lambda _ "#<unprintable>")))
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
  (define (render key args)
    (catch #t
      (lambda ()
        (cond ((eq? key 'quit) "rules file called exit")
              ((and (eq? key '%exception) (pair? args)) (condition-text (car args)))
              (else (strip-line-ends
                     (call-with-output-string
                      (lambda (port) (print-exception port #f key args)))))))
      (lambda _ "rules file raised an error that cannot be shown")))
  (define (guarded thunk)
    (catch #t
      (lambda () (cons #t (thunk)))
      (lambda (key . args) (cons #f (render key args)))))
  (define (read-all text name)
    (guarded
     (lambda ()
       (let ((port (open-input-string text)))
         (set-port-filename! port name)
         (let loop ((acc '()))
           (let ((x (read port)))
             (if (eof-object? x) (reverse acc) (loop (cons x acc)))))))))
  (define (fresh-environment load-path)
    (set! %load-path (append load-path guile-load-path))
    (let ((m (make-fresh-user-module)))
      ;; Guile's own raise sends a signal; a rules file's raise raises.
      (module-define! m 'raise (@ (ice-9 exceptions) raise-exception))
      m))
  (define (evaluate-all exprs m)
    (let loop ((exprs exprs) (errors '()))
      (if (null? exprs)
          (reverse errors)
          (let ((r (guarded (lambda () (eval (car exprs) m)))))
            (loop (cdr exprs) (if (car r) errors (cons (cdr r) errors)))))))
  (define (run-in-environment text name load-path expression)
    (let ((m (fresh-environment load-path))
          (program (read-all text name)))
      (cond
       ((not (car program)) (cons #f (list (cdr program))))
       (else
        (let ((errors (evaluate-all (cdr program) m)))
          (if (pair? errors)
              (cons #f errors)
              (let ((wanted (read-all expression name)))
                (cond
                 ((not (car wanted)) (cons #f (list (cdr wanted))))
                 ((not (= (length (cdr wanted)) 1))
                  (cons #f (list (string-append "expected a single expression: " expression))))
                 (else
                  (let ((r (guarded (lambda () (eval (cadr wanted) m)))))
                    (if (car r) r (cons #f (list (cdr r))))))))))))))
  (define (run text name load-path expression)
    (with-fluids ((%default-port-encoding "UTF-8"))
      (parameterize ((current-warning-port (%make-void-port "w")))
        (run-in-environment text name load-path expression))))
  (define (install!)
    (set! %load-should-auto-compile #f)
    (let ((leave (lambda _ (throw 'quit))))
      (for-each (lambda (name) (module-set! the-root-module name leave))
                '(primitive-exit primitive-_exit exit quit))))
  (vector run write-text install!))
)scheme";

struct Layer {
  SCM run;
  SCM writeText;
};

void* startLayer(void* data) {
  SCM procedures = scm_c_eval_string(prelude);
  scm_gc_protect_object(procedures);
  auto* layer = static_cast<Layer*>(data);
  layer->run = scm_c_vector_ref(procedures, 0);
  layer->writeText = scm_c_vector_ref(procedures, 1);
  scm_call_0(scm_c_vector_ref(procedures, 2));
  return nullptr;
}

Layer& layer() {
  static Layer started = [] {
    Layer l{};
    scm_with_guile(startLayer, &l);
    return l;
  }();
  return started;
}

std::string utf8(SCM string) {
  std::size_t length = 0;
  char* bytes = scm_to_utf8_stringn(string, &length);
  std::string text(bytes, length);
  std::free(bytes);
  return text;
}

SCM fromUtf8(std::string_view text) {
  // Ill-formed bytes become U+FFFD before Guile sees them.
  const std::string wellFormed = common::encodeUtf8(common::decodeUtf8(text));
  return scm_from_utf8_stringn(wellFormed.data(), wellFormed.size());
}

// Turns a Guile value into the value tree, refusing cycles (a pair or vector
// inside itself) and values beyond the bounds. Shared parts that are not
// cycles are converted once per occurrence, within the node bound.
class Converter {
public:
  Converter(SCM writeText, std::string_view expression)
      : writeText_(writeText), expression_(expression) {}

  std::expected<Value, std::string> convert(SCM v, std::size_t depth) {
    if (++nodes_ > maxValueNodes)
      return fail(" has more than " + std::to_string(maxValueNodes) + " parts");
    if (depth > maxValueDepth)
      return fail(" is nested more than " + std::to_string(maxValueDepth) + " deep");
    if (scm_is_symbol(v))
      return Value{Symbol{utf8(scm_symbol_to_string(v))}};
    if (scm_is_string(v))
      return Value{String{utf8(v)}};
    if (scm_is_exact_integer(v)) {
      common::Integer n;
      scm_to_mpz(v, n.get_mpz_t());
      return Value{std::move(n)};
    }
    if (scm_is_bool(v))
      return Value{Boolean{scm_is_true(v)}};
    if (scm_is_null(v))
      return Value{List{}};
    if (scm_is_pair(v))
      return convertList(v, depth);
    if (scm_is_vector(v))
      return convertVector(v, depth);
    return Value{Other{utf8(scm_call_1(writeText_, v))}};
  }

private:
  std::unexpected<std::string> fail(const std::string& what) const {
    return std::unexpected("the value of " + std::string(expression_) + what);
  }
  std::unexpected<std::string> circular() const { return fail(" is circular"); }

  std::expected<Value, std::string> convertList(SCM v, std::size_t depth) {
    List list;
    std::vector<SCM> spine;
    std::expected<Value, std::string> failed = std::unexpected(std::string());
    bool ok = true;
    for (; scm_is_pair(v); v = scm_cdr(v)) {
      if (!onPath_.insert(SCM_UNPACK(v)).second) {
        failed = circular();
        ok = false;
        break;
      }
      spine.push_back(v);
      auto item = convert(scm_car(v), depth + 1);
      if (!item) {
        failed = std::move(item);
        ok = false;
        break;
      }
      list.items.push_back(std::move(*item));
    }
    if (ok && !scm_is_null(v)) {
      auto tail = convert(v, depth + 1);
      if (tail)
        list.tail = std::make_shared<const Value>(std::move(*tail));
      else {
        failed = std::move(tail);
        ok = false;
      }
    }
    for (SCM pair : spine)
      onPath_.erase(SCM_UNPACK(pair));
    if (!ok)
      return failed;
    return Value{std::move(list)};
  }

  std::expected<Value, std::string> convertVector(SCM v, std::size_t depth) {
    if (!onPath_.insert(SCM_UNPACK(v)).second)
      return circular();
    std::string text = "#(";
    const std::size_t length = scm_c_vector_length(v);
    for (std::size_t i = 0; i < length; ++i) {
      auto item = convert(scm_c_vector_ref(v, i), depth + 1);
      if (!item) {
        onPath_.erase(SCM_UNPACK(v));
        return item;
      }
      if (i > 0)
        text += ' ';
      write(text, *item);
    }
    text += ')';
    onPath_.erase(SCM_UNPACK(v));
    return Value{Other{std::move(text)}};
  }

  SCM writeText_;
  std::string_view expression_;
  std::size_t nodes_ = 0;
  std::unordered_set<scm_t_bits> onPath_;
};

struct Run {
  const Program* program;
  std::expected<Value, std::vector<std::string>> result;
  std::exception_ptr failure;
};

std::vector<std::string> texts(SCM list) {
  std::vector<std::string> out;
  for (; scm_is_pair(list); list = scm_cdr(list))
    out.push_back(utf8(scm_car(list)));
  return out;
}

void* runInGuile(void* data) {
  auto* run = static_cast<Run*>(data);
  // No C++ exception may cross Guile's frames: it is carried out instead.
  try {
    const Program& program = *run->program;
    SCM loadPath = SCM_EOL;
    for (auto dir = program.loadPath.rbegin(); dir != program.loadPath.rend(); ++dir)
      loadPath = scm_cons(fromUtf8(*dir), loadPath);
    SCM outcome = scm_call_4(layer().run, fromUtf8(program.text), fromUtf8(program.fileName),
                             loadPath, fromUtf8(program.expression));
    if (scm_is_false(scm_car(outcome))) {
      run->result = std::unexpected(texts(scm_cdr(outcome)));
      return nullptr;
    }
    auto value = Converter(layer().writeText, program.expression).convert(scm_cdr(outcome), 0);
    if (value)
      run->result = std::move(*value);
    else
      run->result = std::unexpected(std::vector{std::move(value.error())});
  } catch (...) {
    run->failure = std::current_exception();
  }
  return nullptr;
}

std::mutex runs;

} // namespace

std::expected<Value, std::vector<std::string>> runProgram(const Program& program) {
  // The load path is the interpreter's global state: one run at a time.
  const std::lock_guard lock(runs);
  Run run{&program, std::unexpected(std::vector<std::string>{}), nullptr};
  layer();
  scm_with_guile(runInGuile, &run);
  if (run.failure)
    std::rethrow_exception(run.failure);
  return std::move(run.result);
}

} // namespace vornale::platform::scheme
