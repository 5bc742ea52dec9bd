#pragma once
// The Scheme layer over GNU Guile 3.0: runs a program (a linker rules file)
// in a fresh sandbox, evaluates one expression in what the program defined,
// and hands back the value as our own value tree, which callers inspect and
// print without touching the interpreter. The program may use the pure
// procedures of the language only (numbers, pairs and lists, strings,
// characters, symbols, vectors, association lists, sorting, and the core
// syntax such as define, lambda, let and quasiquote): no files or ports, no
// other programs or processes, no modules, no eval, no ending the process;
// and it runs under a time limit and an allocation limit. Guile is started
// once per process, with auto-compilation off and its warnings silenced;
// nothing is written under $HOME and texts are read as UTF-8 whatever the
// locale.

#include "common/integer.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::platform::scheme {

struct Value;

struct Symbol {
  std::string name; // UTF-8
};
struct String {
  std::string text; // UTF-8
};
struct Boolean {
  bool value;
};
// A chain of pairs: the elements before the end, and the end when it is not
// the empty list. The empty list has no elements and no end; a dotted pair
// (a . b) has the one element a and the end b.
struct List {
  std::vector<Value> items;
  std::shared_ptr<const Value> tail;
};
// Any other kind of value (real, character, vector, procedure, ...), kept as
// the interpreter writes it.
struct Other {
  std::string written;
};

struct Value {
  std::variant<Symbol, String, common::Integer, Boolean, List, Other> kind;
};

// The elements of a proper list; nothing for any other value.
const std::vector<Value>* properList(const Value& v);
// The symbol's name; nothing for any other value.
const std::string* symbolName(const Value& v);
// The exact integer; nothing for any other value.
const common::Integer* exactInteger(const Value& v);
// The two ends of a dotted pair with exactly one element before the dot.
std::optional<std::pair<const Value*, const Value*>> dottedPair(const Value& v);
// Whether the value is the symbol of that name.
bool isSymbol(const Value& v, std::string_view name);

// The written form: a symbol as its name, a list as "(a b)" or "(a . b)", a
// string between double quotes as it stands, an integer in decimal, #t and
// #f, any other kind as the interpreter wrote it.
void write(std::string& out, const Value& v);
std::string written(const Value& v);

// What to run: the program's text and the name its positions are reported
// under, and the expression whose value is wanted.
struct Program {
  std::string text;
  std::string fileName;
  std::string expression;
};

// Bounds on the value handed back; a larger or deeper value is an error.
inline constexpr std::size_t maxValueNodes = 1'000'000;
inline constexpr std::size_t maxValueDepth = 1'000;
// Bounds on one run, reading included: its wall-clock time, what it
// allocates (its stack included), and how deep an expression of its text
// nests. Guile's heap as a whole never grows beyond `heapLimitBytes`.
inline constexpr int timeLimitSeconds = 3;
inline constexpr std::size_t allocationLimitBytes = std::size_t{32} << 20;
inline constexpr std::size_t maxExpressionDepth = 1'000;
inline constexpr std::size_t heapLimitBytes = std::size_t{1} << 30;

// Reads the program's text as a sequence of expressions and evaluates each,
// in order, in one fresh environment, going on after a failure; then reads
// the expression, which must be exactly one, and evaluates it there. The
// result is its value, or the error texts: the one parse error, every failed
// expression of the program in order, the expression's parse error or
// evaluation error, or "expected a single expression: " and the expression.
// `exit` and its kin are the error "rules file called exit"; a raised object
// of any kind is an error; a name that Guile has but the program may not use
// is the error "NAME is not available in a rules file"; passing a limit is
// the error "the evaluation ran past its time limit of 3 seconds" (or "its
// allocation limit of 32 MiB") and ends the run there; an expression nested
// too deep is the error "an expression is nested more than 1000 deep"; an
// array literal is the parse error "r.scm:2:7: array literals are not
// available in a rules file", with the file name and the line and column of
// its #.
std::expected<Value, std::vector<std::string>> runProgram(const Program& program);

} // namespace vornale::platform::scheme
