/*
 * Gives directives two textual forms: a constructor-style one for diagnostics and the assembler's
 * own syntax for listings. It also turns string operands into character words for the code
 * generator in the header, and turns the words of a section directive into a kind and attributes.
 * The section parser and the set of known attribute names read the same two word tables, so they
 * cannot disagree about which words exist.
 */
#include "translator/assembler/directive.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vornale::translator::assembler {

using common::overloaded;
using common::showConstructor;

// Names each alternative and has no generic case, so an alternative added to `DirectiveVariant`
// does not compile until it is handled here.
void showsPrec(std::string& out, int prec, const Directive& d) {
  std::visit(
      overloaded{
          [&](const DataDirective& x) {
            showConstructor(out, prec, "DataDirective", x.keyword, x.size, x.items);
          },
          [&](const ASCII& x) { showConstructor(out, prec, "ASCII", x.strings); },
          [&](const ASCIZ& x) { showConstructor(out, prec, "ASCIZ", x.strings); },
          [&](const ALIGN& x) { showConstructor(out, prec, "ALIGN", x.alignment, x.fill); },
          [&](const SPACE& x) { showConstructor(out, prec, "SPACE", x.size, x.fill); },
          [&](const FILLTO& x) { showConstructor(out, prec, "FILLTO", x.target, x.fill); },
          [&](const EQU& x) { showConstructor(out, prec, "EQU", x.name, x.value); },
          [&](const EQULAB& x) { showConstructor(out, prec, "EQULAB", x.name, x.value); },
          [&](const PUBLIC& x) { showConstructor(out, prec, "PUBLIC", x.symbols); },
          [&](const PUBWEAK& x) { showConstructor(out, prec, "PUBWEAK", x.symbols); },
          [&](const EXTERN& x) { showConstructor(out, prec, "EXTERN", x.symbols); },
          [&](const MACRO& x) { showConstructor(out, prec, "MACRO", x.name, x.parameters); },
          [&](const ENDM&) { out += "ENDM"; },
          [&](const ARGDELIM& x) { showConstructor(out, prec, "ARGDELIM", x.opening, x.closing); },
          [&](const END&) { out += "END"; },
          [&](const MACRO_EXPAND& x) {
            showConstructor(out, prec, "MACRO_EXPAND", x.macro, x.arguments);
          },
          [&](const SECTION& x) {
            showConstructor(out, prec, "SECTION", x.qualifier, x.name, x.attributes);
          },
          [&](const TEXT& x) { showConstructor(out, prec, "TEXT", x.count); },
          [&](const SHADOW& x) { showConstructor(out, prec, "SHADOW", x.location); },
          [&](const Code& x) { showConstructor(out, prec, "Code", x.keyword, x.key); },
          [&](const RTMODEL& x) { showConstructor(out, prec, "RTMODEL", x.name, x.value); },
          [&](const REQUIRE& x) { showConstructor(out, prec, "REQUIRE", x.symbols); },
          [&](const INCBIN& x) { showConstructor(out, prec, "INCBIN", x.file); },
          [&](const EMPTY&) { out += "EMPTY"; },
      },
      static_cast<const DirectiveVariant&>(d));
}

// An alternative that is not named here gives false, so a newly added directive counts as part of
// the object until it is listed.
bool omitDirectiveInObj(const Directive& d) {
  return std::holds_alternative<EQU>(d) || std::holds_alternative<EQULAB>(d) ||
         std::holds_alternative<PUBLIC>(d) || std::holds_alternative<PUBWEAK>(d) ||
         std::holds_alternative<EXTERN>(d) || std::holds_alternative<SECTION>(d) ||
         std::holds_alternative<RTMODEL>(d) || std::holds_alternative<REQUIRE>(d);
}

namespace directive_detail {

// Makes one word per code point, not per byte: a two-byte "é" becomes the single word 0xE9. With
// `terminated`, a zero follows each string and not just the last, so {"a", "b"} gives 97, 0, 98,
// 0, and an empty string still gives one 0.
std::vector<std::int64_t> characterWords(const std::vector<std::string>& strings, bool terminated) {
  std::vector<std::int64_t> words;
  for (const std::string& s : strings) {
    for (char32_t c : common::decodeUtf8(s))
      words.push_back(static_cast<std::int64_t>(c));
    if (terminated)
      words.push_back(0);
  }
  return words;
}

} // namespace directive_detail

// ---- Section attributes ------------------------------------------------------------

namespace {

using common::SectionType;

const std::map<std::string, SectionType>& kindWords() {
  // Keys must be lower case, because `sectionAttributes` lowers a word before looking it up.
  // "noinit" belongs here and not among the attributes, as it also decides the kind.
  static const std::map<std::string, SectionType> words{{"text", SectionType::TEXT},
                                                        {"data", SectionType::DATA},
                                                        {"rodata", SectionType::RODATA},
                                                        {"bss", SectionType::BSS},
                                                        {"noinit", SectionType::NOINIT}};
  return words;
}

// An attribute word: the attribute and whether the word negates it.
const std::map<std::string, std::pair<FragmentAttribute, bool>>& attributeWords() {
  // A negating word stores the attribute it negates, not its opposite. That lets "root" and
  // "noroot" meet as the same value when clashes are sought.
  static const std::map<std::string, std::pair<FragmentAttribute, bool>> words{
      {"reorder", {FragmentAttribute::Reorder, false}},
      {"noreorder", {FragmentAttribute::Reorder, true}},
      {"noroot", {FragmentAttribute::NoRoot, false}},
      {"root", {FragmentAttribute::NoRoot, true}}};
  return words;
}

// Meant for the two values that `attributeWords` holds, `Reorder` and `NoRoot`; whatever is not
// `Reorder` becomes `Root`.
FragmentAttribute opposite(FragmentAttribute a) {
  return a == FragmentAttribute::Reorder ? FragmentAttribute::NoReorder : FragmentAttribute::Root;
}

// Removes a leading "no" so the message can name both words: "noroot" gives "root", and the
// message reads "root and noroot".
std::string clashName(FragmentAttribute a) {
  const std::string name = common::toLowerText(common::enumName(a));
  return name.starts_with("no") ? name.substr(2) : name;
}

} // namespace

// Sorts the words into a kind, plain attributes and negated ones, then looks for clashes, and last
// applies the rules of the kind. For example, {"NOINIT", "noroot"} gives BSS with NoInit and
// NoRoot, and an empty list gives TEXT without attributes.
std::expected<std::pair<SectionType, std::vector<FragmentAttribute>>, std::string>
sectionAttributes(const std::vector<std::string>& words) {
  std::optional<SectionType> kind;
  // Newest first, as the words put them in front.
  std::vector<FragmentAttribute> positive;
  std::vector<FragmentAttribute> negated;
  for (const std::string& word : words) {
    const std::string w = common::toLowerText(word);
    if (const auto k = kindWords().find(w); k != kindWords().end()) {
      // Repeating the same kind is accepted. "noinit" beside "bss" is still an error, since the
      // comparison happens before NOINIT is turned into BSS.
      if (kind && *kind != k->second)
        return std::unexpected(
            "multiple section kinds: " + std::string(common::enumName(k->second)) + " and " +
            std::string(common::enumName(*kind)));
      kind = k->second;
    } else if (const auto a = attributeWords().find(w); a != attributeWords().end()) {
      auto& list = a->second.second ? negated : positive;
      list.insert(list.begin(), a->second.first);
    } else {
      // Reports the word as it was written, not in lower case. Returning here means an unknown
      // word is reported ahead of any attribute clash.
      return std::unexpected("unknown section flag: " + word);
    }
  }
  // Runs after all words are read, so a clash is found whichever of the two words came first.
  for (FragmentAttribute n : negated)
    if (std::find(positive.begin(), positive.end(), n) != positive.end()) {
      const std::string name = clashName(n);
      return std::unexpected("clashing section attributes: " + name + " and no" + name);
    }
  // Plain attributes come first and the negated ones follow as their opposites: "root reorder"
  // gives Reorder, then Root.
  std::vector<FragmentAttribute> attributes = positive;
  for (FragmentAttribute n : negated)
    attributes.push_back(opposite(n));
  if (!kind)
    return std::pair{SectionType::TEXT, attributes};
  // The result never has the kind NOINIT: it becomes BSS with NoInit as its first attribute.
  if (*kind == SectionType::NOINIT) {
    attributes.insert(attributes.begin(), FragmentAttribute::NoInit);
    return std::pair{SectionType::BSS, attributes};
  }
  // Only `Reorder` is refused. "data noreorder" passes, because by now its attribute is
  // `NoReorder`.
  if (*kind == SectionType::DATA && std::find(attributes.begin(), attributes.end(),
                                              FragmentAttribute::Reorder) != attributes.end())
    return std::unexpected<std::string>("reorder not allowed on data sections");
  return std::pair{*kind, attributes};
}

// Built once, on first use, from the keys of both tables, so a word added to either table appears
// here without further change.
const std::set<std::string>& sectionAttributeNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const auto& [word, kind] : kindWords())
      out.insert(word);
    for (const auto& [word, attribute] : attributeWords())
      out.insert(word);
    return out;
  }();
  return names;
}

// ---- Printing --------------------------------------------------------------------------

namespace {

// The characters from tab to carriage return (9 to 13) are excluded even if they count as spaces,
// so `cEscaped` writes them as escapes.
bool cPrintable(char32_t c) {
  return common::isLetter(c) || common::isMark(c) || common::isNumber(c) ||
         common::isPunctuation(c) || common::isSymbolChar(c) ||
         (common::isSpaceChar(c) && (c < 9 || c > 13));
}

std::string expressionText(const expr::Expr& e) { return common::show(e); }

std::vector<std::string> symbolTexts(const std::vector<common::Symbol>& symbols) {
  std::vector<std::string> out;
  for (const common::Symbol& s : symbols)
    out.push_back(showSymbol(s));
  return out;
}

// The operands of ".align", ".space" and ".fillto": a zero fill is left out.
std::vector<std::string> withFill(const expr::Expr& first, const expr::Expr& fill) {
  std::vector<std::string> out{expressionText(first)};
  // Only a literal zero is left out. A fill that is any other expression is printed, even if it
  // would evaluate to zero.
  const auto* value = fill.get<expr::Value>();
  if (!value || value->value != 0)
    out.push_back(expressionText(fill));
  return out;
}

// The text between double quotes, escaped as the directive syntax reads it.
std::string quotedText(const std::u32string& text) {
  std::string out;
  common::showCodePointsLiteral(out, text);
  return out;
}

// Strings of ".ascii" and ".asciz" pass through `cEscaped` before the quoting, whereas ".rtmodel"
// and ".incbin" use the quoting alone.
std::string stringText(const std::string& s) { return quotedText(cEscaped(common::decodeUtf8(s))); }

std::vector<std::string> stringTexts(const std::vector<std::string>& strings) {
  std::vector<std::string> out;
  for (const std::string& s : strings)
    out.push_back(stringText(s));
  return out;
}

// Gives an item with an operand list, even an empty one. A bare keyword is built directly with
// `std::nullopt` instead.
DisasmItem item(std::string keyword, std::vector<std::string> operands) {
  return {std::move(keyword), std::move(operands)};
}

} // namespace

std::u32string cEscaped(std::u32string_view text) {
  std::u32string out;
  const auto append = [&](std::string_view ascii) {
    for (char c : ascii)
      out.push_back(static_cast<char32_t>(c));
  };
  for (char32_t c : text) {
    // The two strings are parallel: the position of a code in the first picks its letter in the
    // second, so a line feed at index 3 gives "n". Additions must go at the same place in both.
    static constexpr std::u32string_view namedCodes = U"\a\b\t\n\v\f\r\x1b";
    static constexpr std::string_view namedLetters = "abtnvfre";
    // Has to come before the printable test, since a double quote is punctuation and would
    // otherwise be copied bare and end the string.
    if (c == U'"') {
      append("\\\"");
    } else if (cPrintable(c)) {
      out.push_back(c);
    } else if (const auto at = namedCodes.find(c); at != namedCodes.npos) {
      out.push_back(U'\\');
      out.push_back(static_cast<char32_t>(namedLetters[at]));
    } else if (c <= 0xFF) {
      // Octal without padding, at most three digits for this range: U+007F becomes \177.
      append(fmt::format("\\{:o}", static_cast<std::uint32_t>(c)));
    } else if (c <= 0xFFFF) {
      append(fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c)));
    } else {
      // Beyond four digits the long form pads to eight: U+E0001 becomes \U000e0001.
      append(fmt::format("\\U{:08x}", static_cast<std::uint32_t>(c)));
    }
  }
  return out;
}

// Builds the directive in source syntax, without the qualifier of a section, which has no printed
// form here. A missing operand list marks a keyword that stands alone.
DisasmItem disassembleDirective(const Directive& d) {
  return std::visit(
      overloaded{
          [](const DataDirective& x) {
            std::vector<std::string> items;
            for (const expr::Expr& e : x.items)
              items.push_back(expressionText(e));
            return item(x.keyword, std::move(items));
          },
          [](const ASCII& x) { return item(".ascii", stringTexts(x.strings)); },
          [](const ASCIZ& x) { return item(".asciz", stringTexts(x.strings)); },
          [](const ALIGN& x) { return item(".align", withFill(x.alignment, x.fill)); },
          [](const SPACE& x) { return item(".space", withFill(x.size, x.fill)); },
          [](const FILLTO& x) { return item(".fillto", withFill(x.target, x.fill)); },
          [](const EQU& x) {
            return item(".equ", {showSymbol(x.name.unPreSymbol), expressionText(x.value)});
          },
          [](const EQULAB& x) {
            return item(".equlab", {showSymbol(x.name.unPreSymbol), expressionText(x.value)});
          },
          [](const PUBLIC& x) { return item(".public", symbolTexts(x.symbols)); },
          [](const PUBWEAK& x) { return item(".pubweak", symbolTexts(x.symbols)); },
          [](const EXTERN& x) { return item(".extern", symbolTexts(x.symbols)); },
          [](const REQUIRE& x) { return item(".require", symbolTexts(x.symbols)); },
          [](const MACRO& x) {
            std::vector<std::string> operands{showSymbol(x.name.unPreSymbol)};
            // The temporary vector lives until the loop ends, so its strings can be moved out
            // instead of copied.
            for (std::string& p : symbolTexts(x.parameters))
              operands.push_back(std::move(p));
            return item(".macro", std::move(operands));
          },
          [](const ARGDELIM& x) { return item(".argdelim", {x.opening + x.closing}); },
          [](const SECTION& x) {
            std::vector<std::string> operands{showSymbol(x.name.sectionNameSymbol)};
            for (std::string& a : symbolTexts(x.attributes))
              operands.push_back(std::move(a));
            return item(".section", std::move(operands));
          },
          [](const TEXT& x) {
            // Tests whether a count is present, not its value, so a count of 0 is still printed as
            // "0".
            if (!x.count)
              return DisasmItem{".text", std::nullopt};
            return item(".text", {std::to_string(*x.count)});
          },
          [](const SHADOW& x) { return item(".shadow", {expressionText(x.location)}); },
          [](const Code& x) {
            return DisasmItem{x.keyword, std::nullopt};
          },
          [](const RTMODEL& x) {
            return item(".rtmodel", {showSymbol(x.name), quotedText(common::decodeUtf8(x.value))});
          },
          [](const INCBIN& x) { return item(".incbin", {quotedText(common::decodeUtf8(x.file))}); },
          [&](const auto&) -> DisasmItem {
            // Reached by ENDM, END, MACRO_EXPAND and EMPTY. Unlike in `showsPrec`, a new
            // alternative without a case of its own compiles and ends up here at run time.
            common::internalError("disassembleDirective: no printed form for " + common::show(d));
          },
      },
      static_cast<const DirectiveVariant&>(d));
}

} // namespace vornale::translator::assembler
