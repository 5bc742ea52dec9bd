/*
 * Builds closures that take a line's label, operands and assembler state and return either the
 * outcome of the line or an error text. The helpers in directive_table_detail cover the fixed
 * directives by the shape of their operands, while data directives go through a maker that the
 * caller supplies, with dataDirective as the standard one. makeDirectives lists the data entries
 * first and the fixed ones after them, so the order of insertion decides which entry keeps a
 * contested keyword. The closures copy the parser, the wrapper and the keywords, because they
 * outlive the call that made them.
 */
#pragma once
// The directive keyword table: for each directive keyword (in lower case)
// the entry that checks and converts the operands of its line and yields the
// Directive wrapped in the target's instruction type; and the data builders,
// which make the data directive of a given item size. A target builds both
// once with makeDirectives and merges the table into its mnemonic table.

#include "common/options/qualifier.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/operand_record.hpp"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// Keeps the code below free of the target's instruction type: it builds a plain Directive and
// leaves the conversion to this function.
template <typename Instr> using WrapDirective = std::function<Instr(Directive)>;
// Takes the items by value, so a builder can move them into its directive.
template <typename Instr> using DataBuilder = std::function<Instr(std::vector<expr::Expr>)>;
using ExprConversion = std::function<OperandResult<expr::Expr>(const Operand&)>;

// The list driver of a data entry: asmN, or asmNstring for the byte keyword.
// Like an entry, it moves from the state only when it succeeds.
template <typename Instr>
using ListDriver =
    std::function<EntryOutcome<Instr>(const DataBuilder<Instr>&, const ExprConversion&,
                                      std::optional<common::Symbol>, const std::vector<Operand>&,
                                      AssemblerState<Instr>&&)>;

// The lambda ties asmN to expression items. Elsewhere in this header asmN is also called with
// symbols and with texts, so it needs this fixed signature to be stored as a ListDriver.
template <typename Instr> ListDriver<Instr> asmNDriver() {
  return [](const DataBuilder<Instr>& b, const ExprConversion& c, std::optional<common::Symbol> l,
            const std::vector<Operand>& o,
            AssemblerState<Instr>&& s) { return asmN(b, c, std::move(l), o, std::move(s)); };
}
// Has the same signature as asmNDriver, so a maker takes either without knowing which. With this
// one a string operand spreads into one item per character: "AB", 3 gives the items 65, 66 and 3.
template <typename Instr> ListDriver<Instr> asmNstringDriver() {
  return [](const DataBuilder<Instr>& b, const ExprConversion& c, std::optional<common::Symbol> l,
            const std::vector<Operand>& o,
            AssemblerState<Instr>&& s) { return asmNstring(b, c, std::move(l), o, std::move(s)); };
}

// Makes the (keyword, entry) of a data directive.
template <typename Instr>
using DataDirectiveMaker = std::function<std::pair<std::string, Entry<Instr>>(
    const OperandParser&, const WrapDirective<Instr>&, const std::string&, common::BitSize, IAttr,
    const ListDriver<Instr>&)>;

// Describes one data directive. makeDirectives turns the four standard keywords into this form
// too, so standard and extra directives run through the same loops.
struct ExtraDataDirective {
  std::string keyword;
  // Counted in bits. It is also the key under which the data builder is stored.
  common::BitSize size;
  // The mark that goes on the line's nodes, such as IA_Data3 for a 24-bit item.
  IAttr attribute;
};

template <typename Instr> struct DirectiveTables {
  // Lookup is exact, so ".ALIGN" is not found unless the caller lowers its case first.
  std::map<std::string, Entry<Instr>> keywords;
  // Keyed by size and not by keyword, so two directives of one size share a slot and the later one
  // holds it.
  std::map<common::BitSize, DataBuilder<Instr>> dataBuilders;
};

using ExtensionMap = std::map<common::BitSize, std::vector<expr::PrefixEntry>>;

// The standard data-directive maker: every operand an expression (with the
// extension operators of the item size, when the map has them), the line
// marked with the attribute.
template <typename Instr>
std::pair<std::string, Entry<Instr>>
dataDirective(const ExtensionMap& extensions, const OperandParser& operands,
              const WrapDirective<Instr>& wrap, const std::string& keyword, common::BitSize size,
              IAttr attribute, const ListDriver<Instr>& driver) {
  // The parser is captured by copy, since the entry runs long after the reference parameter is
  // gone.
  ExprConversion conversion = [operands](const Operand& o) { return operands.opexpr(o); };
  // A size that the map lacks keeps the plain conversion above. The operator set is copied into
  // the lambda, so the map need not live as long as the entry.
  if (const auto ext = extensions.find(size); ext != extensions.end())
    conversion = [operands, set = ext->second](const Operand& o) {
      return operands.opexprExt(set, o);
    };
  // Keyword and size are fixed here, which leaves the driver to supply nothing but the converted
  // items.
  const DataBuilder<Instr> builder = [wrap, keyword, size](std::vector<expr::Expr> items) {
    return wrap(DataDirective{keyword, size, std::move(items)});
  };
  // Copies the builder, the conversion, the driver and the attribute, so the entry stands on its
  // own in the table and can run for many lines.
  Entry<Instr> entry = [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
                           AssemblerState<Instr>&& st) {
    // The inner lambda refers to the entry's own copies, which holds as long as applyAttr calls it
    // before returning. Label and state are moved into applyAttr and reach the driver through the
    // parameters l and s.
    return applyAttr(
        attribute,
        [&](std::optional<common::Symbol> l, const std::vector<Operand>& o,
            AssemblerState<Instr>&& s) {
          return driver(builder, conversion, std::move(l), o, std::move(s));
        },
        std::move(label), ops, std::move(st));
  };
  return {keyword, std::move(entry)};
}

// The qualifier a section name carries: the name, or the name after a
// leading "c" or "z", looked up among the qualifiers' keywords without their
// two leading underscores.
std::optional<common::options::Qualifier>
sectionQualifier(const std::set<common::options::Qualifier>& qualifiers, std::string_view name);

namespace directive_table_detail {

// A list and not a map, because makeDirectives appends it to the data entries and settles repeated
// keywords itself.
template <typename Instr> using Fixed = std::vector<std::pair<std::string, Entry<Instr>>>;

// The entries of the directives whose operands are one expression and an
// optional fill.
template <typename Instr, typename Make>
Entry<Instr> withFill(const OperandParser& operands, const WrapDirective<Instr>& wrap, Make make,
                      std::optional<IAttr> attribute) {
  // make and attribute are copied along with the parser and the wrapper, which lets .align, .space
  // and .fillto share this one body.
  return [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
             AssemblerState<Instr>&& st) {
    const auto expression = [&](const Operand& o) { return operands.opexpr(o); };
    const auto build = [&](expr::Expr first, expr::Expr fill) {
      return wrap(make(std::move(first), std::move(fill)));
    };
    // The constant 0 stands in for an absent fill: operand 4 alone gives ALIGN{4, 0}, while 4, 255
    // gives ALIGN{4, 255}. No operand and a third operand are both errors.
    EntryOutcome<Instr> out = asm1opt2(build, expression, expression, expr::Expr(expr::Value{0}),
                                       std::move(label), ops, std::move(st));
    // The attribute goes on the state that came back from an accepted line, so a rejected line
    // adds none. Without an attribute the state keeps the one it already had.
    if (out && attribute)
      out->state = addInstrAttr(*attribute, std::move(out->state));
    return out;
  };
}

// The entries of the directives that name their line's label.
template <typename Instr>
Entry<Instr> equate(const OperandParser& operands, const WrapDirective<Instr>& wrap,
                    const std::string& keyword, bool isLabel) {
  return [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
             AssemblerState<Instr>&& st) -> EntryOutcome<Instr> {
    // Checked before the state or the operands are touched, so the caller's state stays intact and
    // the missing label is reported even when the operands are wrong too.
    if (!label)
      return std::unexpected(keyword + " with missing label");
    // The label turns into the name inside the directive, and asm1 below gets no label. For label
    // x and operand 5 the result is EQU{x, 5} with nothing passed through, so the line does not
    // use x a second time.
    const PreSymbol name{*label};
    return asm1(
        [&](expr::Expr value) {
          // Each branch wraps its own directive, because the two results of the conditional need a
          // common type, which here is Instr.
          return isLabel ? wrap(EQULAB{name, std::move(value)}) : wrap(EQU{name, std::move(value)});
        },
        [&](const Operand& o) { return operands.opexpr(o); }, std::nullopt, ops, std::move(st));
  };
}

// The lists differ only in the directive they build, so Make is the one varying part. asmN refuses
// an empty list, and opsymbol refuses an operand that is not a lone symbol, such as a+1.
template <typename Instr, typename Make>
Entry<Instr> symbolList(const OperandParser& operands, const WrapDirective<Instr>& wrap,
                        Make make) {
  return [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
             AssemblerState<Instr>&& st) {
    return asmN([&](std::vector<common::Symbol> symbols) { return wrap(make(std::move(symbols))); },
                [&](const Operand& o) { return operands.opsymbol(o); }, std::move(label), ops,
                std::move(st));
  };
}

template <typename Instr, typename Make>
Entry<Instr> textList(const WrapDirective<Instr>& wrap, Make make) {
  return [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
             AssemblerState<Instr>&& st) {
    return applyAttr(
        IAttr::IA_Char,
        [&](std::optional<common::Symbol> l, const std::vector<Operand>& o,
            AssemblerState<Instr>&& s) {
          return asmN([&](std::vector<std::string> texts) { return wrap(make(std::move(texts))); },
                      untext, std::move(l), o, std::move(s));
        },
        std::move(label), ops, std::move(st));
  };
}

// The directive is fixed when the entry is made and copied for each line, as the same entry may
// run many times. asm0 refuses a line that has operands.
template <typename Instr> Entry<Instr> bare(const WrapDirective<Instr>& wrap, Directive d) {
  return [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
             AssemblerState<Instr>&& st) {
    return asm0(wrap(d), std::move(label), ops, std::move(st));
  };
}

// Collects the entries that are the same for every choice of data keywords. Only .section uses the
// qualifiers, and its entry keeps its own copy of the set.
template <typename Instr>
Fixed<Instr> fixedEntries(const OperandParser& operands, const WrapDirective<Instr>& wrap,
                          const std::set<common::options::Qualifier>& qualifiers) {
  // Holds its own copy of the parser, since the entries below copy this lambda and outlive the
  // function.
  const auto symbol = [operands](const Operand& o) { return operands.opsymbol(o); };
  Fixed<Instr> fixed;
  fixed.emplace_back(".align", withFill<Instr>(
                                   operands, wrap,
                                   [](expr::Expr a, expr::Expr f) {
                                     return ALIGN{a, f};
                                   },
                                   IAttr::IA_Data1));
  fixed.emplace_back(".ascii", textList<Instr>(wrap, [](auto s) { return ASCII{std::move(s)}; }));
  fixed.emplace_back(".asciz", textList<Instr>(wrap, [](auto s) { return ASCIZ{std::move(s)}; }));
  fixed.emplace_back(".space", withFill<Instr>(
                                   operands, wrap,
                                   [](expr::Expr a, expr::Expr f) {
                                     return SPACE{a, f};
                                   },
                                   IAttr::IA_Data1));
  fixed.emplace_back(".equ", equate<Instr>(operands, wrap, ".equ", false));
  fixed.emplace_back(".equlab", equate<Instr>(operands, wrap, ".equlab", true));
  // One maker for three keywords: a line with .global or .globl yields the same PUBLIC as .public,
  // so later steps cannot tell which was written.
  const auto makePublic = [](auto s) { return PUBLIC{std::move(s)}; };
  for (const char* keyword : {".public", ".global", ".globl"})
    fixed.emplace_back(keyword, symbolList<Instr>(operands, wrap, makePublic));
  fixed.emplace_back(
      ".pubweak", symbolList<Instr>(operands, wrap, [](auto s) { return PUBWEAK{std::move(s)}; }));
  fixed.emplace_back(
      ".extern", symbolList<Instr>(operands, wrap, [](auto s) { return EXTERN{std::move(s)}; }));
  fixed.emplace_back(".macro",
                     [=](std::optional<common::Symbol> label, const std::vector<Operand>& ops,
                         AssemblerState<Instr>&& st) -> EntryOutcome<Instr> {
                       // As with .equ, the name comes from the label, and its absence is reported
                       // before the parameters are read.
                       if (!label)
                         return std::unexpected<std::string>(".macro with missing name");
                       const PreSymbol name{*label};
                       // asmN0 accepts an empty list where asmN does not, so a macro without
                       // parameters gives MACRO{m, {}}. The label is not passed on, because it has
                       // become the name.
                       return asmN0(
                           [&](std::vector<common::Symbol> parameters) {
                             return wrap(MACRO{name, std::move(parameters)});
                           },
                           symbol, std::nullopt, ops, std::move(st));
                     });
  fixed.emplace_back(".endm", bare<Instr>(wrap, ENDM{}));
  // opdelim splits one operand of two or four characters in half: <> gives "<" and ">", and (<>)
  // gives "(<" and ">)". Three characters are an error.
  fixed.emplace_back(".argdelim", [=](std::optional<common::Symbol> label,
                                      const std::vector<Operand>& ops, AssemblerState<Instr>&& st) {
    return asm1(
        [&](std::pair<std::string, std::string> d) {
          return wrap(ARGDELIM{d.first, d.second});
        },
        opdelim, std::move(label), ops, std::move(st));
  });
  fixed.emplace_back(".end", bare<Instr>(wrap, END{}));
  fixed.emplace_back(".section", [=](std::optional<common::Symbol> label,
                                     const std::vector<Operand>& ops, AssemblerState<Instr>&& st) {
    return asmN(
        [&](std::vector<common::Symbol> words) {
          // words has at least one element here, because asmN refuses a line without operands. The
          // name is copied out first, since the erase shifts the other words down over it.
          const common::Symbol name = words.front();
          words.erase(words.begin());
          // The operands far, data, root give the name far and the words data and root. The name
          // stays whole even when a leading letter was skipped to find the qualifier, and a name
          // without one is no error. The words go in as symbols, unexamined.
          return wrap(SECTION{sectionQualifier(qualifiers, name.text()), SectionName{name},
                              std::move(words)});
        },
        symbol, std::move(label), ops, std::move(st));
  });
  // Passes no attribute, unlike .align and .space, so the line keeps whatever mark the state had.
  fixed.emplace_back(".fillto", withFill<Instr>(
                                    operands, wrap,
                                    [](expr::Expr a, expr::Expr f) {
                                      return FILLTO{a, f};
                                    },
                                    std::nullopt));
  // Both operands are required: the key is a bare symbol and the value a quoted string, so k, v
  // without quotes is refused.
  fixed.emplace_back(".rtmodel", [=](std::optional<common::Symbol> label,
                                     const std::vector<Operand>& ops, AssemblerState<Instr>&& st) {
    return asm2(
        [&](common::Symbol key, std::string value) {
          return wrap(RTMODEL{key, value});
        },
        symbol, untext, std::move(label), ops, std::move(st));
  });
  fixed.emplace_back(
      ".require", symbolList<Instr>(operands, wrap, [](auto s) { return REQUIRE{std::move(s)}; }));
  // Only records the name. The file is not opened while the line is assembled.
  fixed.emplace_back(".incbin", [=](std::optional<common::Symbol> label,
                                    const std::vector<Operand>& ops, AssemblerState<Instr>&& st) {
    return asm1([&](std::string file) { return wrap(INCBIN{file}); }, untext, std::move(label), ops,
                std::move(st));
  });
  return fixed;
}

} // namespace directive_table_detail

template <typename Instr>
DirectiveTables<Instr>
makeDirectives(const std::string& byteKeyword, const std::string& wordKeyword,
               const std::string& longKeyword, const std::string& quadKeyword,
               const std::vector<ExtraDataDirective>& extraDataDirectives,
               const OperandParser& operands, const WrapDirective<Instr>& wrap,
               const DataDirectiveMaker<Instr>& maker,
               const std::set<common::options::Qualifier>& qualifiers) {
  // Sizes are in bits. The byte keyword must stay first, because the loop below picks the string
  // driver by index 0.
  std::vector<ExtraDataDirective> data{{byteKeyword, {8}, IAttr::IA_Data1},
                                       {wordKeyword, {16}, IAttr::IA_Data2},
                                       {longKeyword, {32}, IAttr::IA_Data4},
                                       {quadKeyword, {64}, IAttr::IA_Data8}};
  // Extras follow the standard four, so an extra that repeats a standard keyword or size replaces
  // it.
  data.insert(data.end(), extraDataDirectives.begin(), extraDataDirectives.end());
  std::vector<std::pair<std::string, Entry<Instr>>> entries;
  // Only the first entry accepts strings that spread into characters. An extra directive gets
  // asmNDriver even if its size is 8 bits.
  for (std::size_t i = 0; i < data.size(); ++i)
    entries.push_back(maker(operands, wrap, data[i].keyword, data[i].size, data[i].attribute,
                            i == 0 ? asmNstringDriver<Instr>() : asmNDriver<Instr>()));
  // Fixed entries go in last and so win over data entries: an extra data directive called .end
  // leaves .end as the END directive.
  for (auto& fixed : directive_table_detail::fixedEntries(operands, wrap, qualifiers))
    entries.push_back(std::move(fixed));
  DirectiveTables<Instr> tables;
  // A later entry of a keyword or a size replaces an earlier one.
  for (auto& [keyword, entry] : entries)
    tables.keywords.insert_or_assign(keyword, std::move(entry));
  // Builders come from data alone, so neither the maker nor the fixed entries affect them. With
  // .tri and then .tre, both of 24 bits, the builder for 24 makes .tre directives.
  for (const ExtraDataDirective& d : data)
    tables.dataBuilders.insert_or_assign(d.size, [wrap, d](std::vector<expr::Expr> items) {
      return wrap(DataDirective{d.keyword, d.size, std::move(items)});
    });
  return tables;
}

template <typename Instr>
DirectiveTables<Instr> defaultDirectives(const OperandParser& operands,
                                         const WrapDirective<Instr>& wrap,
                                         const DataDirectiveMaker<Instr>& maker,
                                         const std::set<common::options::Qualifier>& qualifiers) {
  // The empty braces mean no extra directives, so builders exist for 8, 16, 32 and 64 bits only.
  return makeDirectives<Instr>(".byte", ".word", ".long", ".quad", {}, operands, wrap, maker,
                               qualifiers);
}

// With one extra 24-bit data directive.
template <typename Instr>
DirectiveTables<Instr>
defaultDirectivesWith(const std::string& keyword, const OperandParser& operands,
                      const WrapDirective<Instr>& wrap, const DataDirectiveMaker<Instr>& maker,
                      const std::set<common::options::Qualifier>& qualifiers) {
  // 24 is not a standard size, so this adds a fifth builder and replaces none. A keyword equal to
  // one of the standard four would take over that keyword's entry.
  return makeDirectives<Instr>(".byte", ".word", ".long", ".quad",
                               {{keyword, {24}, IAttr::IA_Data3}}, operands, wrap, maker,
                               qualifiers);
}

} // namespace vornale::translator::assembler
