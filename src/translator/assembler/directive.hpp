#pragma once
// The assembler's directive vocabulary: Directive, one parsed directive line;
// which directives stay out of the object; the code of the data directives;
// the attribute words of ".section"; and the text in which a directive is
// printed back (listings and disassembly).

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "object/assembler/section.hpp"
#include "object/expr/expr.hpp"
#include "object/relocation.hpp"
#include "object/symbol.hpp"
#include "translator/assembler/macro.hpp"
#include "translator/assembler/node.hpp"
#include "translator/assembler/tokenizer.hpp"
#include "translator/instruction_set.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

struct DataDirective {
  std::string keyword;
  common::BitSize size;
  std::vector<expr::Expr> items;
  friend bool operator==(const DataDirective&, const DataDirective&) = default;
};
struct ASCII {
  std::vector<std::string> strings;
  friend bool operator==(const ASCII&, const ASCII&) = default;
};
struct ASCIZ {
  std::vector<std::string> strings;
  friend bool operator==(const ASCIZ&, const ASCIZ&) = default;
};
struct ALIGN {
  expr::Expr alignment;
  expr::Expr fill;
  friend bool operator==(const ALIGN&, const ALIGN&) = default;
};
struct SPACE {
  expr::Expr size;
  expr::Expr fill;
  friend bool operator==(const SPACE&, const SPACE&) = default;
};
struct FILLTO {
  expr::Expr target;
  expr::Expr fill;
  friend bool operator==(const FILLTO&, const FILLTO&) = default;
};
struct EQU {
  PreSymbol name;
  expr::Expr value;
  friend bool operator==(const EQU&, const EQU&) = default;
};
struct EQULAB {
  PreSymbol name;
  expr::Expr value;
  friend bool operator==(const EQULAB&, const EQULAB&) = default;
};
struct PUBLIC {
  std::vector<common::Symbol> symbols;
  friend bool operator==(const PUBLIC&, const PUBLIC&) = default;
};
struct PUBWEAK {
  std::vector<common::Symbol> symbols;
  friend bool operator==(const PUBWEAK&, const PUBWEAK&) = default;
};
struct EXTERN {
  std::vector<common::Symbol> symbols;
  friend bool operator==(const EXTERN&, const EXTERN&) = default;
};
struct MACRO {
  PreSymbol name;
  std::vector<common::Symbol> parameters;
  friend bool operator==(const MACRO&, const MACRO&) = default;
};
struct ENDM {
  friend bool operator==(const ENDM&, const ENDM&) = default;
};
struct ARGDELIM {
  std::string opening;
  std::string closing;
  friend bool operator==(const ARGDELIM&, const ARGDELIM&) = default;
};
struct END {
  friend bool operator==(const END&, const END&) = default;
};
struct MACRO_EXPAND {
  SharedMacro macro;
  std::vector<Operand> arguments;
  friend bool operator==(const MACRO_EXPAND&, const MACRO_EXPAND&) = default;
};
struct SECTION {
  std::optional<common::options::Qualifier> qualifier;
  SectionName name;
  std::vector<common::Symbol> attributes;
  friend bool operator==(const SECTION&, const SECTION&) = default;
};
struct TEXT {
  std::optional<std::int64_t> count;
  friend bool operator==(const TEXT&, const TEXT&) = default;
};
struct SHADOW {
  expr::Expr location;
  friend bool operator==(const SHADOW&, const SHADOW&) = default;
};
struct Code {
  std::string keyword;
  std::int64_t key;
  friend bool operator==(const Code&, const Code&) = default;
};
struct RTMODEL {
  common::Symbol name;
  std::string value;
  friend bool operator==(const RTMODEL&, const RTMODEL&) = default;
};
struct REQUIRE {
  std::vector<common::Symbol> symbols;
  friend bool operator==(const REQUIRE&, const REQUIRE&) = default;
};
struct INCBIN {
  std::string file;
  friend bool operator==(const INCBIN&, const INCBIN&) = default;
};
struct EMPTY {
  friend bool operator==(const EMPTY&, const EMPTY&) = default;
};

using DirectiveVariant =
    std::variant<DataDirective, ASCII, ASCIZ, ALIGN, SPACE, FILLTO, EQU, EQULAB, PUBLIC, PUBWEAK,
                 EXTERN, MACRO, ENDM, ARGDELIM, END, MACRO_EXPAND, SECTION, TEXT, SHADOW, Code,
                 RTMODEL, REQUIRE, INCBIN, EMPTY>;

struct Directive : DirectiveVariant {
  using DirectiveVariant::variant;
  friend bool operator==(const Directive&, const Directive&) = default;
};

// The constructor name and fields, for diagnostics.
void showsPrec(std::string& out, int prec, const Directive& d);

// Directives that only affect symbols, sections and unit attributes.
bool omitDirectiveInObj(const Directive& d);

// The relocation descriptor of a data item, by item size; the items share it.
using DataWidthMap = std::map<common::BitSize, SharedRelocationDesc>;

// The code of a data directive (a Data item of relocated placeholder words)
// or of ".ascii"/".asciz" (a Data item of character words). A data size the
// width map lacks is a message for the line: the target cannot hold such
// data. Other directives and a missing node are internal errors.
template <typename Instr>
std::expected<OpCode<Instr>, std::string>
codegenDirective(const DataWidthMap& widths, const expr::Expr& source, const Directive& directive,
                 const std::optional<Node<Instr>>& node);

// The kind and fragment attributes that the words after a ".section" name
// give.
std::expected<std::pair<common::SectionType, std::vector<FragmentAttribute>>, std::string>
sectionAttributes(const std::vector<std::string>& words);
const std::set<std::string>& sectionAttributeNames();

// The keyword and operand texts of a directive.
DisasmItem disassembleDirective(const Directive& d);

// The C escapes of a text, character by character.
std::u32string cEscaped(std::u32string_view text);

// ---- Implementation of the generic code generator ---------------------------------

namespace directive_detail {
std::vector<std::int64_t> characterWords(const std::vector<std::string>& strings, bool terminated);
}

template <typename Instr>
std::expected<OpCode<Instr>, std::string>
codegenDirective(const DataWidthMap& widths, const expr::Expr& source, const Directive& directive,
                 const std::optional<Node<Instr>>& node) {
  if (!node)
    common::internalError("codegenDirective: a directive without its node");
  const auto words = [&](std::span<const std::int64_t> values) {
    WordList out;
    for (std::int64_t v : values)
      out.emplace_back(expr::Value{v});
    return OpCode<Instr>{OpWords<Instr>{std::move(out), *node}};
  };
  if (const auto* data = std::get_if<DataDirective>(&directive)) {
    const auto width = widths.find(data->size);
    if (width == widths.end())
      return std::unexpected(data->keyword + ": data of " + std::to_string(data->size.unBitSize) +
                             " bits is not supported by this target");
    // The items share one placeholder word: reduction writes each item's
    // value into a copy of its own.
    static constexpr std::int64_t zero[] = {0};
    const auto placeholder = std::make_shared<const OpCode<Instr>>(words(zero));
    const auto relocated = [&](const expr::Expr& e) -> OpCode<Instr> {
      // Made in place: a list written out in braces would be copied.
      std::vector<RelocationExpr> request;
      request.emplace_back(std::nullopt, width->second, 0, e, 0);
      return RelocationNode<Instr>{source, std::move(request), placeholder};
    };
    // Each element is made where the data item keeps it.
    const auto elements = data->items | std::views::transform(relocated);
    return OpCode<Instr>{Data<Instr>{data->size.unBitSize,
                                     ItemList<OpCode<Instr>>(elements.begin(), elements.end()),
                                     *node}};
  }
  if (const auto* ascii = std::get_if<ASCII>(&directive))
    return OpCode<Instr>{
        Data<Instr>{8, {words(directive_detail::characterWords(ascii->strings, false))}, *node}};
  if (const auto* asciz = std::get_if<ASCIZ>(&directive))
    return OpCode<Instr>{
        Data<Instr>{8, {words(directive_detail::characterWords(asciz->strings, true))}, *node}};
  common::internalError("codegenDirective: no code for " + common::show(directive));
}

} // namespace vornale::translator::assembler
