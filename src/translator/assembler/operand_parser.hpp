#pragma once
// Operand parsers: operations that turn one tokenized operand into a value
// or a message (without position: the caller reports it for the line), and
// the parser builders that look a name up in a table or recognize a
// register. A combined operand, which the driver builds from delimited macro
// arguments, is rejected with a message wherever a single operand is read.

#include "common/parse/parse.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "translator/assembler/tokenizer.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

template <typename T> using OperandResult = std::expected<T, std::string>;

inline const std::unexpected<std::string> unexpectedStringOperand{
    "string operand not expected here"};
inline const std::unexpected<std::string> unexpectedCombinedOperand{
    "combined operand not expected here"};

// The text of a plain operand, unchanged.
OperandResult<std::string> unop(const Operand& operand);
// The same text where the operand holds it, for readers that only look at
// it: no copy of the text is made.
OperandResult<std::string_view> unopView(const Operand& operand);

// The text of a string operand with its escapes evaluated.
OperandResult<std::string> untext(const Operand& operand);
inline OperandResult<std::string> opstring(const Operand& operand) { return untext(operand); }

// Nothing when the operand is a plain operand that reads `name` (given in
// lower case) once lower-cased; otherwise the message `expecting` + name.
std::optional<std::string> explicitNameError(std::string_view expecting, const std::string& name,
                                             const Operand& operand);

// The value when the operand is the condition (register) name.
template <typename T>
OperandResult<T> opCondExplicit(T value, const std::string& name, const Operand& operand) {
  if (auto error = explicitNameError("expecting conditional: ", name, operand))
    return std::unexpected(std::move(*error));
  return value;
}

template <typename T>
OperandResult<T> opRegExplicit(T value, const std::string& name, const Operand& operand) {
  if (auto error = explicitNameError("expecting register: ", name, operand))
    return std::unexpected(std::move(*error));
  return value;
}

// build(number) when 0 <= number <= maximum.
template <typename N, typename Build>
auto directRangeCheck(const N& number, const N& maximum, Build build)
    -> OperandResult<decltype(build(number))> {
  if (number < static_cast<N>(0) || number > maximum)
    return std::unexpected<std::string>("argument out of range");
  return build(number);
}

// The opening and closing delimiters of a two- or four-character text.
OperandResult<std::pair<std::string, std::string>> delim(std::string_view text);
OperandResult<std::pair<std::string, std::string>> opdelim(const Operand& operand);

// A parser that runs the register recognizer's parser for the name and
// yields `value` in place of the recognizer's value.
template <typename Recognizer, typename V>
common::parse::Parser<V> parseReg(const Recognizer& recognize, V value, const std::string& name) {
  namespace p = common::parse;
  return p::primitive(
      [reg = p::asParser(recognize(name)), value](const p::State& s) -> p::Reply<V> {
        auto r = reg(s);
        if (!r.ok())
          return std::move(r).failed();
        return p::Reply<V>(r.consumed, value, r.state, std::move(r.hints));
      });
}

// A parser that reads a name with the name reader and yields its entry in
// the table (whose names are lower case); an unknown name fails after it,
// naming it as unexpected and the table's names as expected.
template <typename NameReader, typename V>
common::parse::Parser<V> parseWithLookup(const NameReader& nameReader,
                                         std::map<std::string, V> table) {
  namespace p = common::parse;
  return p::primitive([reader = p::asParser(nameReader),
                       table = std::move(table)](const p::State& s) -> p::Reply<V> {
    auto r = reader(s);
    if (!r.ok())
      return std::move(r).failed();
    const std::string name = common::toLowerText(std::string_view(*r.value));
    if (const auto found = table.find(name); found != table.end())
      return p::Reply<V>(r.consumed, found->second, r.state, std::move(r.hints));
    // An empty name cannot be a token item: it is named by a label.
    p::ItemSet unexpected{name.empty() ? p::ErrorItem{p::Label{"empty name"}}
                                       : p::ErrorItem{p::Tokens{common::decodeUtf8(name)}}};
    p::ItemSet expected = r.hints;
    for (const auto& [known, value] : table)
      expected.insert(known.empty() ? p::ErrorItem{p::Label{"empty name"}}
                                    : p::ErrorItem{p::Tokens{common::decodeUtf8(known)}});
    return p::Failed{r.consumed,
                     p::Error{r.state.pos, std::move(unexpected), std::move(expected), {}}};
  });
}

// The texts of the plain operands joined by commas; the first failure of
// unop otherwise.
OperandResult<std::string> joinedOperandText(const std::vector<Operand>& operands);

// The parse runner's outcome for the parser over the joined operand text.
template <typename Runner, typename Parser>
auto customParseOperands(const Runner& run, const Parser& parser,
                         const std::vector<Operand>& operands)
    -> decltype(run(parser, std::string_view{})) {
  const OperandResult<std::string> text = joinedOperandText(operands);
  if (!text)
    return std::unexpected(text.error());
  return run(parser, std::string_view(*text));
}

} // namespace vornale::translator::assembler
