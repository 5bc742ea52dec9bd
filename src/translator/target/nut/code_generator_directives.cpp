// The Nut directives: function table entries, function names, messages and
// text in display code, 10-bit constants, shadow references, listing
// attributes and the timing mode of the VUZE processor.

#include "translator/target/nut/code_generator.hpp"

#include "common/parse/parse.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/lcd.hpp"

#include <fmt/format.h>

#include <string>

namespace vornale::translator::target::nut {

namespace as = translator::assembler;
namespace p = common::parse;
using expr::Expr;

namespace {

using Label = std::optional<common::Symbol>;
using Operands = std::vector<as::Operand>;

NutEntryOutcome suppress(Label label, const Operands& ops, NutState&& st) {
  return as::asm0(AsmInstrNut(Empty{}), std::move(label), ops, std::move(st));
}

// A line that yields no instruction, only the changed state.
NutEntryOutcome stateOnly(Label label, const Operands& ops, NutState&& st) {
  if (!ops.empty())
    return as::tooManyOperands;
  return as::EntrySuccess<AsmInstrNut>{std::move(label), std::nullopt, std::move(st)};
}

// The words a display text becomes, and what each character's display code
// must fit: any 10-bit word for text; below the end mark (bit 9) for a
// message; for a function name one of the glyph codes, whose bits 0 to 5
// and 8 the name code keeps. A character that the display table lacks has
// its code point as its code.
enum class TextWords : std::uint8_t { Text, Message, Name };

bool fits(std::int64_t code, TextWords words) {
  switch (words) {
  case TextWords::Text: return code < 0x400;
  case TextWords::Message: return code < 0x200;
  case TextWords::Name: return (code & ~std::int64_t{0x13F}) == 0;
  }
  return false;
}

std::string characterName(char32_t c) {
  const std::string code = fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  if (!common::isPrintable(c))
    return code;
  std::string quoted = "'";
  common::appendUtf8(quoted, c);
  return quoted + "' (" + code + ")";
}

// The error of the first character without a code that fits its word; none
// for a text that fits.
std::optional<std::string> textFault(const std::string& text, TextWords words) {
  for (const char32_t c : common::decodeUtf8(text)) {
    if (fits(charToLCD(c), words))
      continue;
    switch (words) {
    case TextWords::Text: return "character " + characterName(c) + " has no display code";
    case TextWords::Message:
      return "character " + characterName(c) + " has no display code below the message end mark";
    case TextWords::Name: return "character " + characterName(c) + " has no name code";
    }
  }
  return std::nullopt;
}

// The text of a string operand that fits its words, or the error.
as::OperandResult<std::string> displayText(const as::Operand& op, TextWords words) {
  as::OperandResult<std::string> text = as::untext(op);
  if (!text)
    return text;
  if (auto fault = textFault(*text, words))
    return std::unexpected(std::move(*fault));
  return text;
}

// ", p1, p2": the prompt numbers after the name, each 0 to 3.
p::Parser<std::pair<std::int64_t, std::int64_t>> promptNumbers(const expr::ExpressionParser& e) {
  const auto prompt = [&e] {
    return p::andThen(
        e.lexeme(e.natural()), [](const common::Integer& n) -> p::Parser<std::int64_t> {
          if (n > 3)
            return p::fail<std::int64_t>("prompt bits out of valid range (0-3): " + n.get_str());
          return p::pure(static_cast<std::int64_t>(n.get_si()));
        });
  };
  return p::lift(
      [](char32_t, std::int64_t a, char32_t, std::int64_t b) {
        return std::pair{a, b};
      },
      e.lexchar(U','), prompt(), e.lexchar(U','), prompt());
}

// The characters of a function name that the module tools read back.
constexpr std::size_t maxReadBackName = 12;

NutEntry nameDirective(const NutOperandParsers& parsers) {
  return [parsers](Label label, const Operands& ops, NutState&& st) -> NutEntryOutcome {
    if (ops.empty())
      return as::missingOperand;
    // The name is taken once, as the string operand gives it; only the
    // prompt numbers are parsed.
    const as::OperandResult<std::string> name = displayText(ops.front(), TextWords::Name);
    if (!name)
      return std::unexpected(name.error());
    NAME instr{*name, std::nullopt};
    if (ops.size() > 1) {
      const as::OperandResult<std::string> rest =
          as::joinedOperandText(Operands(ops.begin() + 1, ops.end()));
      if (!rest)
        return std::unexpected(rest.error());
      const auto& e = parsers.operands.expressionParser();
      auto prompts = e.runGenericParser(promptNumbers(e), "," + *rest);
      if (!prompts)
        return std::unexpected(prompts.error());
      instr.prompt = *prompts;
    }
    const std::size_t length = common::decodeUtf8(instr.text).size();
    as::EntrySuccess<AsmInstrNut> out =
        as::wrapModifier(as::EntrySuccess<AsmInstrNut>{std::move(label), instr, std::move(st)});
    out.state = as::addInstrAttr(IAttr::IA_Char, std::move(out.state));
    // The linker, the module tool and `.import` read a name from at most 12
    // words below its entry: a longer one is known by its first 12.
    if (length > maxReadBackName)
      out.state = as::addWarning<AsmInstrNut>(
          [name = instr.text, length](const common::SourcePos& pos) {
            return as::Diagnostic{pos, "name \"" + name + "\" has " + std::to_string(length) +
                                           " characters; the module tools read back only the "
                                           "first 12"};
          },
          std::move(out.state));
    return out;
  };
}

template <typename Item> NutEntry textDirective(TextWords words) {
  return [words](Label label, const Operands& ops, NutState&& st) {
    return as::applyAttr(
        IAttr::IA_Char,
        [words](Label l, const Operands& o, NutState&& s) {
          return as::asm1([](std::string text) { return AsmInstrNut(Item{std::move(text)}); },
                          [words](const as::Operand& op) { return displayText(op, words); },
                          std::move(l), o, std::move(s));
        },
        std::move(label), ops, std::move(st));
  };
}

template <typename Item> NutEntry tableEntry(const NutOperandParsers& parsers) {
  return [parsers](Label label, const Operands& ops, NutState&& st) {
    return as::asm1([](Expr e) { return AsmInstrNut(Item{e}); },
                    [&](const as::Operand& o) { return parsers.operands.opexpr(o); },
                    std::move(label), ops, std::move(st));
  };
}

} // namespace

std::pair<std::string, NutEntry> conDirective(const NutOperandParsers& parsers) {
  NutEntry entry = [parsers](Label label, const Operands& ops, NutState&& st) {
    return as::applyAttr(
        IAttr::IA_Data1,
        [&](Label l, const Operands& o, NutState&& s) {
          return as::asmN(
              [](std::vector<Expr> items) {
                return AsmInstrNut(DIRECTIVE<as::Directive>{
                    as::DataDirective{".con", common::BitSize{10}, std::move(items)}});
              },
              [&](const as::Operand& x) {
                return parsers.operands.opexprExt(parsers.dataOperators, x);
              },
              std::move(l), o, std::move(s));
        },
        std::move(label), ops, std::move(st));
  };
  return {".con", std::move(entry)};
}

NutTableList nutDirectives(const NutOperandParsers& parsers,
                           const std::function<bool(CPU)>& cpuIs) {
  NutTableList list;
  list.emplace_back(".fat", tableEntry<FAT<Expr>>(parsers));
  list.emplace_back(".fatrpn", tableEntry<FATRPN<Expr>>(parsers));
  list.emplace_back(".name", nameDirective(parsers));
  list.emplace_back(".messl", textDirective<MESSL>(TextWords::Message));
  list.emplace_back(".text", textDirective<Text>(TextWords::Text));
  list.emplace_back(".shadow", [parsers](Label label, const Operands& ops, NutState&& st) {
    return as::asm1([](Expr e) { return AsmInstrNut(DIRECTIVE<as::Directive>{as::SHADOW{e}}); },
                    [&](const as::Operand& o) { return parsers.operands.opexpr(o); },
                    std::move(label), ops, std::move(st));
  });
  list.emplace_back(".suppress", suppress);
  list.emplace_back(".unconditional", [](Label label, const Operands& ops, NutState&& st) {
    return as::applyNextAttr(IAttr::IA_Uncond, "already .unconditional",
                             "section ends with active .unconditional", suppress, std::move(label),
                             ops, std::move(st));
  });
  list.emplace_back(".vuze_timing_start", [cpuIs](Label label, const Operands& ops, NutState&& st) {
    // The state changes only when the line is accepted.
    NutEntryOutcome out = stateOnly(std::move(label), ops, std::move(st));
    if (out && cpuIs(CPU::VUZE))
      out->state._tcodegen = NutCodegen([cpuIs](const expr::Expr& source, NutNode&& node) {
        return timingMarked(codegen(cpuIs, source, std::move(node)));
      });
    return out;
  });
  list.emplace_back(".vuze_timing_end", [](Label label, const Operands& ops, NutState&& st) {
    NutEntryOutcome out = stateOnly(std::move(label), ops, std::move(st));
    if (out)
      out->state._tcodegen.reset();
    return out;
  });
  return list;
}

} // namespace vornale::translator::target::nut
