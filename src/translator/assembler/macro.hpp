#pragma once
// Macro definitions and their expansion: a backslash followed by a parameter
// name in the labels, mnemonics and operands of the body stands for the
// argument's text; plain operands are then split again at their commas, so
// that one argument may stand for several operands.

#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "translator/assembler/tokenizer.hpp"

#include <array>
#include <compare>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

struct Macro {
  common::Symbol macName;                // the word that invokes it
  std::vector<common::SourcePos> macPos; // where it was defined
  std::vector<std::string> macParams;    // in the order of the definition line
  std::vector<TokenizedLine> macBody;    // the recorded lines, as tokenized

  friend bool operator==(const Macro&, const Macro&) = default;
  friend std::strong_ordering operator<=>(const Macro&, const Macro&) = default;
};

// "Macro {macName = \"m\", macPos = [...], macParams = [...], macBody = [...]}".
void showsPrec(std::string& out, int prec, const Macro& macro);

// A macro definition held once and shared by every copy: each invocation's
// directive, and the node that keeps it to the end of the run, carries the
// definition without copying its body. Compares and shows as the macro.
class SharedMacro {
public:
  SharedMacro(Macro macro) : macro_(std::make_shared<const Macro>(std::move(macro))) {}

  const Macro& get() const { return *macro_; }

  friend bool operator==(const SharedMacro& a, const SharedMacro& b) {
    return a.macro_ == b.macro_ || *a.macro_ == *b.macro_;
  }

private:
  std::shared_ptr<const Macro> macro_;
};

inline void showsPrec(std::string& out, int prec, const SharedMacro& macro) {
  showsPrec(out, prec, macro.get());
}

// Generic traversal: the single constructor "Macro" of module
// Translator.Assembler.Macro and its four fields in order.
inline constexpr std::array<std::string_view, 4> macroFieldNames = {"macName", "macPos",
                                                                    "macParams", "macBody"};
inline std::string_view dataTypeName(const Macro&) { return "Macro"; }
inline std::string_view constructorName(const Macro&) { return "Macro"; }
inline std::span<const std::string_view> constructorFieldNames(const Macro&) {
  return macroFieldNames;
}
template <typename Visitor> void forEachField(const Macro& macro, Visitor&& visit) {
  visit(macro.macName);
  visit(macro.macPos);
  visit(macro.macParams);
  visit(macro.macBody);
}

// The text an argument stands for: an Op's or StringOp's text, or the texts
// of an OpCombined joined by ",".
std::string argumentText(const Operand& argument);

// The body lines with the arguments substituted, in body order: lines with
// tokens take `positions` (the invoking line's stack), lines with an error
// keep their own. Plain operands are split at every comma outside a quoted
// literal; string operands stay whole. A count of arguments other than that
// of the parameters gives "incorrect number of arguments to macro".
std::expected<std::vector<TokenizedLine>, std::string>
substMacroBody(const PositionStack& positions, const Macro& macro,
               const std::vector<Operand>& arguments);

} // namespace vornale::translator::assembler
