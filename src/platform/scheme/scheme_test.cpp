/*
 * Runs small Scheme programs through runProgram and compares either the written value or the full
 * list of error texts. Three helpers carry the traffic: one wraps program text and a wanted
 * expression into a Program, and the other two run it and flatten either outcome into strings, so
 * an unexpected result shows up as a readable mismatch. Plain conversion, evaluation order and
 * error wording come first; the sandbox tests then probe forbidden names, limits, array literals
 * and errors that carry huge values. The tests share one process, so Guile's state and the
 * process's peak memory carry over from one run to the next.
 */
#include "platform/scheme/scheme.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <fstream>
#include <sstream>

namespace vornale::platform::scheme {
namespace {

// The fixed file name is what makes position prefixes such as "r.scm:2:21" predictable in the
// expected texts. Most tests put their result in `memories` and leave the expression out.
Program program(std::string text, std::string expression = "memories") {
  return Program{std::move(text), "r.scm", std::move(expression)};
}

// A failed run yields its first error behind "error: ", so a test expecting a value prints the
// reason instead of dereferencing an empty result. Later errors are dropped here; compare with
// errors() when their number or order matters.
std::string valueText(const Program& p) {
  auto value = runProgram(p);
  if (!value)
    return "error: " + value.error().front();
  return written(*value);
}

// Mirror image of valueText: an unexpected success becomes a one-element list starting with
// "value: ", which matches no expected error and shows what came back.
std::vector<std::string> errors(const Program& p) {
  auto value = runProgram(p);
  if (value)
    return {"value: " + written(*value)};
  return value.error();
}

// 2 to the power 100 does not fit a machine word, so it checks that big integers survive. The
// string case holds a "b, and its written form puts quotes around that text without escaping the
// inner quote. The real, the character and the vector exercise the Other alternative.
TEST(SchemeValues, ConvertsEveryKindTheReadersInspect) {
  const struct {
    const char* expression;
    const char* written;
  } cases[] = {
      {"'sym", "sym"},
      {"'(a (b c) ())", "(a (b c) ())"},
      {"'(0 . 5)", "(0 . 5)"},
      {"'(0 1 . 5)", "(0 1 . 5)"},
      {"(expt 2 100)", "1267650600228229401496703205376"},
      {"-12", "-12"},
      {"\"a \\\"b\"", "\"a \"b\""},
      {"(list #t #f)", "(#t #f)"},
      {"2.5", "2.5"},
      {"#\\x", "#\\x"},
      {"#(1 (2))", "#(1 (2))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueText(program("", c.expression)), c.written) << c.expression;
}

TEST(SchemeValues, InspectsShapes) {
  auto value = runProgram(program("", "'((0 . 5) (0 1 . 5) sym 7)"));
  ASSERT_TRUE(value);
  // The accessors return pointers instead of copies, so `value` has to stay alive for the rest of
  // the test.
  const std::vector<Value>* items = properList(*value);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 4u);
  const auto pair = dottedPair((*items)[0]);
  ASSERT_TRUE(pair);
  EXPECT_EQ(*exactInteger(*pair->first), 0);
  EXPECT_EQ(*exactInteger(*pair->second), 5);
  // (0 1 . 5) has two elements before the dot and an end that is not the empty list, so it is
  // neither a dotted pair in the sense of dottedPair nor a proper list.
  EXPECT_FALSE(dottedPair((*items)[1]));
  EXPECT_FALSE(properList((*items)[1]));
  EXPECT_TRUE(isSymbol((*items)[2], "sym"));
  EXPECT_FALSE(isSymbol((*items)[2], "Sym"));
  EXPECT_FALSE(symbolName((*items)[3]));
}

TEST(SchemeRun, EvaluatesTheExpressionInWhatTheProgramDefined) {
  EXPECT_EQ(valueText(program("(define (f x) (list x x))\n(define memories (f 'a))")), "(a a)");
  EXPECT_EQ(valueText(program("(define n 3)", "(* n 2)")), "6");
}

TEST(SchemeRun, EachRunHasAFreshEnvironment) {
  // An assertion, because the second run proves nothing unless the first one really defined the
  // name.
  ASSERT_EQ(valueText(program("(define leftover 1)", "leftover")), "1");
  EXPECT_EQ(errors(program("", "leftover")),
            std::vector<std::string>{"Unbound variable: leftover"});
}

TEST(SchemeRun, AnEmptyProgramLeavesMemoriesUnbound) {
  EXPECT_EQ(errors(program("")), std::vector<std::string>{"Unbound variable: memories"});
}

// Expressions one and three fail. The definition between them still takes effect, so evaluating
// `memories` at the end adds no third error.
TEST(SchemeRun, EveryFailingExpressionIsReportedInOrder) {
  const std::string text = "(car 5)\n(define memories '())\n(error \"second\" 'x)\n(define y 1)";
  EXPECT_EQ(
      errors(program(text)),
      (std::vector<std::string>{"In procedure car: Wrong type (expecting pair): 5", "second x"}));
}

// Both names are defined, so the count of expressions is what fails, not a lookup. The blank
// expression counts as zero expressions, and its two spaces are repeated as they stand after the
// message.
TEST(SchemeRun, TheExpressionMustBeOneExpression) {
  EXPECT_EQ(errors(program("(define a 1) (define b 2)", "a b")),
            std::vector<std::string>{"expected a single expression: a b"});
  EXPECT_EQ(errors(program("", "  ")),
            std::vector<std::string>{"expected a single expression:   "});
}

TEST(SchemeRun, AParseErrorIsOneMessageAndNothingRuns) {
  // The inner list is closed but the define is not. The second line is 20 characters long, so
  // input ends at column 21.
  const auto result = errors(program("(define memories '())\n(define x (list 1 2)"));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.front(), "r.scm:2:21: unexpected end of input while searching for: )");
}

// Were one of these calls to reach the real procedure, the test process itself would end. The
// programs leave `memories` undefined, yet no unbound variable error is expected after the exit
// error: a failed program is reported without a further complaint about the wanted expression.
TEST(SchemeRun, ExitIsAnErrorNotAnEnd) {
  for (const char* call :
       {"(exit 0)", "(exit)", "(quit 1)", "(primitive-exit 0)", "(primitive-_exit 0)"})
    EXPECT_EQ(errors(program(call)), std::vector<std::string>{"rules file called exit"}) << call;
}

TEST(SchemeRun, RaisingAnyObjectIsAnError) {
  EXPECT_EQ(errors(program("(raise 42)")), std::vector<std::string>{"rules file raised 42"});
  EXPECT_EQ(errors(program("(raise 'oops)")), std::vector<std::string>{"rules file raised oops"});
  EXPECT_EQ(errors(program("(raise (list 1 \"two\"))")),
            std::vector<std::string>{"rules file raised (1 \"two\")"});
}

// The same pair is reached twice without forming a cycle, so the conversion has to write it out
// both times.
TEST(SchemeRun, SharedPartsAreKept) {
  EXPECT_EQ(valueText(program("(define x '(a))\n(define memories (list x x))")), "((a) (a))");
}

TEST(SchemeRun, BoundsTheValue) {
  // At 16 bytes a pair on a 64-bit machine, 1200000 pairs take about 19 MB. That stays below the
  // 32 MiB allocation limit, so the bound on the value's parts is what answers.
  EXPECT_EQ(errors(program("(define memories (iota 1200000))")),
            std::vector<std::string>{"the value of memories has more than 1000000 parts"});
  // The loop wraps the value 5000 times by tail calls, so neither the text nor the evaluation is
  // deep; the finished value alone passes the bound of 1000.
  EXPECT_EQ(errors(program("(define memories (let loop ((n 5000) (v '())) "
                           "(if (= n 0) v (loop (- n 1) (list v)))))")),
            std::vector<std::string>{"the value of memories is nested more than 1000 deep"});
}

TEST(SchemeRun, NamesStayUtf8WhateverTheLocale) {
  // Copied into a string because the next setlocale call may overwrite the storage behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const std::string value = valueText(program("(define memories '(räm \"ü\"))"));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(value, "(räm \"ü\")");
}

// --- The sandbox ---------------------------------------------------------------------

std::string notAvailable(const std::string& name) {
  return name + " is not available in a rules file";
}
// These texts spell out the numbers instead of deriving them from timeLimitSeconds and
// allocationLimitBytes, so changing a limit means changing them too.
const std::string timeLimit = "the evaluation ran past its time limit of 3 seconds";
const std::string allocationLimit = "the evaluation ran past its allocation limit of 32 MiB";

// The expected name is the one reported first: the eval case also mentions
// interaction-environment, but the list holds a single error, for `eval`. The bare the-root-module
// shows that a mere reference is refused, not just a call.
TEST(SchemeSandbox, OnlyThePureProceduresAreThere) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      // Mutation, which could tie a cycle that Guile's own list primitives
      // walk forever.
      {"(set-cdr! (list 1) 2)", "set-cdr!"},
      {"(vector-set! (vector 1) 0 2)", "vector-set!"},
      {"(string-set! (string #\\a) 0 #\\b)", "string-set!"},
      {"(let ((n 0)) (set! n 1))", "set!"},
      // Other files and modules.
      {"(load \"a.scm\")", "load"},
      {"(load-from-path \"a.scm\")", "load-from-path"},
      {"(primitive-load \"a.scm\")", "primitive-load"},
      {"(include \"a.scm\")", "include"},
      {"(use-modules (srfi srfi-1))", "use-modules"},
      {"(resolve-module '(ice-9 popen))", "resolve-module"},
      {"(module-ref (current-module) 'car)", "module-ref"},
      {"((@ (guile) system) \"true\")", "@"},
      {"((@@ (guile) system) \"true\")", "@@"},
      {"the-root-module", "the-root-module"},
      {"(eval '(system \"true\") (interaction-environment))", "eval"},
      {"(primitive-eval '(system \"true\"))", "primitive-eval"},
      {"(define-macro (twice x) (list x x))", "define-macro"},
      // Ports, the process and its surroundings.
      {"(open-input-string \"x\")", "open-input-string"},
      {"(display \"x\")", "display"},
      {"(getenv \"HOME\")", "getenv"},
      {"(dynamic-link)", "dynamic-link"},
      {"(sleep 100)", "sleep"},
      {"(gc)", "gc"},
      // Printing recurses on the C stack.
      {"(object->string '(a))", "object->string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errors(program(c.text)), std::vector<std::string>{notAvailable(c.name)}) << c.text;
}

// The first run's `length` answers 42 to everything; the second must get Guile's own again, which
// counts 1.
TEST(SchemeSandbox, ARunCannotChangeTheNext) {
  EXPECT_EQ(valueText(program("(define length (lambda (x) 42))\n(define memories (length '(a)))")),
            "42");
  EXPECT_EQ(valueText(program("", "(length '(a))")), "1");
}

// A program of `depth` nested calls of `list` around 1.
std::string nestedLists(std::size_t depth) {
  // A depth of 2 gives "(list (list 1))", and a depth of 0 gives plain "1".
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += "(list ";
  return text + "1" + std::string(depth, ')');
}

TEST(SchemeSandbox, RunawayProgramsEndAtALimit) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      // Guile's evaluator allocates at each call, so a loop of calls in the
      // program ends at the allocation limit; calls of Guile's own
      // procedures do not.
      {"(let loop () (loop))", allocationLimit},
      {"(define l (iota 1000))\n(let loop () (for-each not l) (loop))", timeLimit},
      {"(define (f n) (+ 1 (f n)))\n(f 0)", allocationLimit},
      {"(define l (make-list 300000000 1))", allocationLimit},
      {"(define v (make-vector 300000000 1))", allocationLimit},
      {"(define s (make-string 300000000 #\\a))", allocationLimit},
      {"(define l (iota 100000000))", allocationLimit},
      {"(define (grow s) (grow (string-append s s)))\n(grow \"ab\")", allocationLimit},
      {"(define n (expt 3 (expt 10 12)))", allocationLimit},
      {"(define n (integer-expt 1/3 (- (expt 10 12))))", allocationLimit},
      {"(define n (ash 1 (expt 10 11)))", allocationLimit},
      // One call that would build far more than it is given.
      {"(define l (apply append (make-list 100000 (iota 1000))))", allocationLimit},
      {"(define s (make-string 1000 #\\a))\n(define t (apply string-append (make-list 1000000 s)))",
       allocationLimit},
      {"(define t (string-join (make-list 1000000 \"\") (make-string 1000 #\\a)))",
       allocationLimit},
      {"(define t (xsubstring \"ab\" 0 2000000000))", allocationLimit},
      {"(define l (string->list (make-string 4000000 #\\a)))", allocationLimit},
      {"(define t (number->string (ash 1 100000000) 2))", allocationLimit},
  };
  // Some cases start from a value that fits and fail in the next step: 1 shifted by 100000000 bits
  // takes about 12.5 MB, but its binary text would have 100000001 digits.
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errors(program(c.text)), std::vector<std::string>{c.message}) << c.text;
    // Allows 3 + 2 = 5 seconds for the whole call, so a single long-running primitive that held
    // off the limit would show here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(timeLimitSeconds + 2))
        << c.text;
  }
  // What a failed run took is given back.
  EXPECT_EQ(valueText(program("", "(length (iota 1000000))")), "1000000");
  // Guile's heap is bounded whatever the program asks for.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      // VmHWM is the peak resident memory of the whole process, so earlier tests in it count as
      // well. The bound of 1024 * 1024 kB is 1 GiB, the same as heapLimitBytes. Skipping six
      // characters passes the label, and stol ignores the blanks before the number and the unit
      // after it.
      EXPECT_LT(std::stol(line.substr(6)), 1024 * 1024) << line; // kB
    }
  }
}

TEST(SchemeSandbox, TheLimitsHoldForTheWholeRun) {
  // Earlier failures are kept; nothing after the limit is evaluated.
  EXPECT_EQ(errors(program("(car 5)\n(let loop () (loop))\n(cdr 5)")),
            (std::vector<std::string>{"In procedure car: Wrong type (expecting pair): 5",
                                      allocationLimit}));
  // Many expressions that each stay within the limits pass them together.
  std::string text;
  // Each list takes about 16 MB at 16 bytes a pair, so one or two fit into 32 MiB and the third
  // does not. The single error shows that the remaining definitions were not tried.
  for (int i = 0; i < 40; ++i)
    text += "(define l" + std::to_string(i) + " (make-list 1000000 1))\n";
  EXPECT_EQ(errors(program(text)), std::vector<std::string>{allocationLimit});
  EXPECT_EQ(errors(program("", "(let loop () (loop))")), std::vector<std::string>{allocationLimit});
}

TEST(SchemeSandbox, DeeplyNestedTextIsRefused) {
  const std::string tooDeep = "an expression is nested more than 1000 deep";
  // 900 calls plus the surrounding define stay under 1000. Each level holds one element, so the
  // length is 1.
  EXPECT_EQ(valueText(program("(define memories " + nestedLists(900) + ")", "(length memories)")),
            "1");
  EXPECT_EQ(errors(program("(define memories " + nestedLists(5000) + ")")),
            std::vector<std::string>{tooDeep});
  // Reading a text nested deeper still takes more than the allocation limit.
  EXPECT_EQ(errors(program(std::string(1000000, '('))), std::vector<std::string>{allocationLimit});
  // Quoted data counts towards the depth just as calls do, and the wanted expression is held to
  // the same bound as the program.
  EXPECT_EQ(errors(program("", "'" + std::string(5000, '(') + std::string(5000, ')'))),
            std::vector<std::string>{tooDeep});
}

// Positions count from 1 and point at the #. In the two-line case, two blanks, the quote, the
// parenthesis, `a` and a blank come before it, giving 2:7. In the quasiquote case the comma ends
// #t, and the literal starts right after it at column 23.
TEST(SchemeSandbox, ArrayLiteralsAreRefusedWhereTheyStand) {
  const std::string refused = ": array literals are not available in a rules file";
  const struct {
    std::string text;
    std::string position;
  } cases[] = {
      // A rank past a machine word, a huge rank, huge lengths and bounds.
      {"#66666666666666666666()", "r.scm:1:1"},
      {"#100000000()", "r.scm:1:1"},
      {"(define memories\n  '(a #1:100000000()))", "r.scm:2:7"},
      {"#u8:100000000()", "r.scm:1:1"},
      {"#f64:100000000()", "r.scm:1:1"},
      {"#1@99999999999999999999999()", "r.scm:1:1"},
      {"(define memories `(#t,#@1(1)))", "r.scm:1:23"},
      // Every other array literal too, inside a datum comment included.
      {"#2((1) (2))", "r.scm:1:1"},
      {"#0(x)", "r.scm:1:1"},
      {"#s8(1)", "r.scm:1:1"},
      {"#c32(1)", "r.scm:1:1"},
      {"#f32(1.0)", "r.scm:1:1"},
      {"#; #1(1)\n(define memories '())", "r.scm:1:4"},
  };
  for (const auto& c : cases) {
    // The one-second bound, well under the time limit, checks that a literal is refused from its
    // prefix and not after its huge storage has been built.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errors(program(c.text)), std::vector<std::string>{c.position + refused}) << c.text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.text;
  }
  // Nothing else that begins with # changes, nor an array literal's text
  // in a string, a comment or a symbol.
  EXPECT_EQ(
      valueText(program("; #1()\n#| #1() |#\n"
                        "(define memories '(#f #false #F #fals #t #true \"#1()\" a#1 #\\1 #(1 2)"
                        " #vu8(1) #*10 #:key #xff #e1.5))")),
      "(#f #f #f #f als #t #t \"#1()\" a#1 #\\1 #(1 2) #vu8(1) #*10 #:key 255 3/2)");
  // Guile's heap stays far from what the literals would have taken.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      // Half the bound of the runaway test, 512 MiB, and again a peak for the whole process.
      EXPECT_LT(std::stol(line.substr(6)), 512 * 1024) << line; // kB
    }
  }
}

TEST(SchemeSandbox, ErrorsAboutHugeValuesStayShowable) {
  // 100000 nested pairs are cheap to build, about 1.6 MB, but far too deep to print. Both ways of
  // carrying the value, as an argument of `error` and as the raised object itself, must end in the
  // fixed text.
  const std::string deep = "(define deep (let loop ((n 100000) (v '())) (if (= n 0) v "
                           "(loop (- n 1) (list v)))))\n";
  EXPECT_EQ(errors(program(deep + "(error \"bad\" deep)")),
            std::vector<std::string>{"rules file raised an error that cannot be shown"});
  EXPECT_EQ(errors(program(deep + "(raise deep)")),
            std::vector<std::string>{"rules file raised an error that cannot be shown"});
}

} // namespace
} // namespace vornale::platform::scheme
