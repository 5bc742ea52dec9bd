#pragma once
// The Scheme layer over GNU Guile 3.0: runs a program (a linker rules file)
// in a fresh environment, evaluates one expression in what the program
// defined, and hands back the value as our own value tree, which callers
// inspect and print without touching the interpreter. Guile is started once
// per process, with auto-compilation off and its warnings silenced; nothing
// is written under $HOME and texts are read as UTF-8 whatever the locale.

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
// under, the directories in which the program finds what it loads (in this
// order, before Guile's own library), and the expression whose value is
// wanted.
struct Program {
  std::string text;
  std::string fileName;
  std::vector<std::string> loadPath;
  std::string expression;
};

// Bounds on the value handed back; a larger or deeper value is an error.
inline constexpr std::size_t maxValueNodes = 1'000'000;
inline constexpr std::size_t maxValueDepth = 1'000;

// Reads the program's text as a sequence of expressions and evaluates each,
// in order, in one fresh environment, going on after a failure; then reads
// the expression, which must be exactly one, and evaluates it there. The
// result is its value, or the error texts: the one parse error, every failed
// expression of the program in order, the expression's parse error or
// evaluation error, or "expected a single expression: " and the expression.
// `exit` and its kin are the error "rules file called exit"; a raised object
// of any kind is an error.
std::expected<Value, std::vector<std::string>> runProgram(const Program& program);

} // namespace vornale::platform::scheme
