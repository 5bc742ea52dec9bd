#pragma once
// The symbol vocabulary that every tool shares: interned symbol names, the
// binding and the kind of a symbol, the keys under which the assembler files
// symbols, the wrapper its directive records carry names in, and the syntax
// of symbol names in source text with their escapes, validation and display.

#include "common/show.hpp"
#include "common/symbol.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::translator {

// The interned name of a text; equal texts give equal names, and names order
// by first interning.
inline common::Symbol mkSymbol(std::string_view text) { return common::intern(text); }

// --- Bindings -------------------------------------------------------------

struct Local {
  bool operator==(const Local&) const = default;
};
struct Extern {
  bool operator==(const Extern&) const = default;
};
struct Public {
  bool operator==(const Public&) const = default;
};
struct Weak {
  bool operator==(const Weak&) const = default;
};
struct DynamicInitializer {
  std::int64_t value;
  bool operator==(const DynamicInitializer&) const = default;
};
struct HiddenRefReturn {
  bool operator==(const HiddenRefReturn&) const = default;
};

// Compared for equality only; bindings have no order.
using SymbolBinding =
    std::variant<Local, Extern, Public, Weak, DynamicInitializer, HiddenRefReturn>;

// --- Kinds ----------------------------------------------------------------

struct SymObject {
  bool operator==(const SymObject&) const = default;
};
struct SymFunc {
  bool operator==(const SymFunc&) const = default;
};
struct SymSection {
  bool operator==(const SymSection&) const = default;
};
// Any other ELF symbol type, by its number.
struct SymbolBucket {
  std::int64_t number;
  bool operator==(const SymbolBucket&) const = default;
};

// Compared for equality only; kinds have no order.
using SymbolType = std::variant<SymObject, SymFunc, SymSection, SymbolBucket>;

// --- Keys -----------------------------------------------------------------

// A local label, scoped by the symbol that precedes it.
struct LocalSymbolKey {
  common::Symbol scope;
  common::Symbol name;
  auto operator<=>(const LocalSymbolKey&) const = default;
};

// An anonymous relative label (a run of "+" or of "-"), within its innermost
// unique context when there is one.
struct PlusMinusSymbolKey {
  std::optional<common::Symbol> context;
  common::Symbol name;
  auto operator<=>(const PlusMinusSymbolKey&) const = default;
};

// Every other symbol; its text form calls it "SymbolKey".
struct PlainSymbolKey {
  common::Symbol name;
  auto operator<=>(const PlainSymbolKey&) const = default;
};

// Keys order by alternative (local, plus-minus, plain), then field by field;
// names order by first interning, an absent context before a present one.
using SymbolKey = std::variant<LocalSymbolKey, PlusMinusSymbolKey, PlainSymbolKey>;

// The name of a key, whichever alternative it is.
common::Symbol keySymbol(const SymbolKey& key);

// A symbol name carried in the assembler's directive records.
struct PreSymbol {
  common::Symbol unPreSymbol;
  auto operator<=>(const PreSymbol&) const = default;
};

// --- Symbol names in source text -----------------------------------------
// Failures are message texts for the caller to report with the position of
// the text.

// Evaluates the backslash escapes of a quoted text. With `inQuote` the text
// must end with `quote` (which is dropped); elsewhere the quote character is
// ordinary. A hex escape must name a character (no surrogate), and a
// back-quoted text must be well-formed UTF-8, so that different texts never
// give one name.
std::expected<std::string, std::string> walkQuotes(bool inQuote, char32_t quote,
                                                   std::string_view text);

// The same for a text whose quotes the caller has already removed.
std::expected<std::string, std::string> evaluateStrippedSymbolString(char32_t quote,
                                                                     std::string_view text);
std::expected<common::Symbol, std::string> validateStrippedSymbolString(char32_t quote,
                                                                        std::string_view text);

// A symbol name as written: plain, or back-quoted with escapes.
std::expected<common::Symbol, std::string> validateSymbolString(std::string_view text);

// A run of one or more "+" or of one or more "-": an anonymous label.
bool isPlusMinus(std::string_view text);

// An identifier: a letter or "_", then letters, marks, numbers and "_".
bool plainIdentifierSymbol(std::string_view text);

// A name that needs no back-quotes in source text: an identifier, a local
// label (digits and "$"), a name ending in "$", or a "+"/"-" run.
bool plainSymbol(std::string_view text);

// A character as it stands between `quote` characters, escaped where needed.
std::string showCharC(char32_t quote, char32_t c);

// A name as source text would write it: plain identifiers as they are, every
// other text back-quoted with escapes.
std::string showSymbolString(std::string_view text);
inline std::string showSymbol(const common::Symbol& name) { return showSymbolString(name.text()); }

// --- Text forms -----------------------------------------------------------

void showsPrec(std::string& out, int prec, const SymbolBinding& v);
void showsPrec(std::string& out, int prec, const SymbolType& v);
void showsPrec(std::string& out, int prec, const SymbolKey& v);
void showsPrec(std::string& out, int prec, const PreSymbol& v);

} // namespace vornale::translator
