// Register, indirect and label operands.

#include "common/integer.hpp"
#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

// The register names: the named operand bytes, and three more names of the
// append register.
const std::map<std::string, std::uint8_t>& registerNameMap() {
  static const std::map<std::string, std::uint8_t> names = [] {
    std::map<std::string, std::uint8_t> m;
    for (const CodeName& r : registerOperands)
      m.emplace(std::string(r.name), static_cast<std::uint8_t>(r.code));
    for (const char* appendName : {"├", "+", "Ͱ"})
      m.emplace(appendName, 0x7A);
    return m;
  }();
  return names;
}

const Parser<RpnOperand>& numberedRegister() {
  static const Parser<RpnOperand> parser =
      map(byteValue(decimalInteger()) << operandEnd() << spaceConsumer(),
          [](std::uint8_t n) { return RpnOperand(OpNumeric{n}); });
  return parser;
}

// A numbered label as the calculator keys it: 00 to 99. A larger number
// is refused at its digits, where a jump to it would otherwise be taken
// for one to a missing label.
constexpr unsigned lastLabelNumber = 99;

const Parser<RpnOperand>& numberedLabel() {
  static const Parser<RpnOperand> parser = primitive([number = decimalInteger()
                                                               << operandEnd() << spaceConsumer()](
                                                         const State& s) -> Reply<RpnOperand> {
    Reply<common::Integer> r = number(s);
    if (!r.ok())
      return std::move(r).failed();
    if (*r.value > lastLabelNumber)
      return Failed{
          true, Error{s.pos,
                      {},
                      {},
                      {"label number out of range (00 to 99): " + common::integerText(*r.value)}}};
    return Reply<RpnOperand>(r.consumed,
                             RpnOperand(OpNumeric{static_cast<std::uint8_t>(r.value->get_ui())}),
                             r.state, std::move(r.hints));
  });
  return parser;
}

// A word that names no register fails at the word, after reading it.
const Parser<RpnOperand>& namedRegister() {
  static const Parser<RpnOperand> parser = primitive([](const State& s) -> Reply<RpnOperand> {
    Reply<std::string> word = wordToken()(s);
    if (!word.ok())
      return std::move(word).failed();
    const auto found = registerNameMap().find(*word.value);
    if (found == registerNameMap().end())
      return Failed{true, Error{s.pos, {}, {}, {"unexpected register: " + *word.value}}};
    return Reply<RpnOperand>(true, RpnOperand(OpNumeric{found->second}), word.state,
                             std::move(word.hints));
  });
  return parser;
}

// The forms in order, then a register name. A word that names no register
// fails alone, at the word, since the forms before it failed at its first
// character and name only what could have started there; without a word the
// failures of all of them merge.
Parser<RpnOperand> orRegisterName(std::vector<Parser<RpnOperand>> forms) {
  return primitive([forms = choice(std::move(forms))](const State& s) -> Reply<RpnOperand> {
    Reply<RpnOperand> before = forms(s);
    if (before.ok() || before.consumed)
      return before;
    Reply<RpnOperand> named = namedRegister()(s);
    if (named.ok() || named.consumed)
      return named;
    before.error = mergeErrors(std::move(before.error), std::move(named.error));
    return before;
  });
}

const Parser<RpnOperand>& textLabel(bool global) {
  static const auto make = [](bool withKeyByte) {
    return Parser<RpnOperand>(map(textLiteral(), [withKeyByte](Bytes text) {
      return RpnOperand(OpAlpha{withKeyByte ? Bytes(1, '\0') + text : std::move(text)});
    }));
  };
  static const Parser<RpnOperand> globalLabel = make(true);
  static const Parser<RpnOperand> jumpLabel = make(false);
  return global ? globalLabel : jumpLabel;
}

} // namespace

Parser<std::uint8_t> byteValue(Parser<common::Integer> number) {
  return primitive([number = std::move(number)](const State& s) -> Reply<std::uint8_t> {
    Reply<common::Integer> r = number(s);
    if (!r.ok())
      return std::move(r).failed();
    if (*r.value > 255)
      return Failed{
          true,
          Error{
              s.pos, {}, {}, {"number does not fit in a byte: " + common::integerText(*r.value)}}};
    return Reply<std::uint8_t>(r.consumed, static_cast<std::uint8_t>(r.value->get_ui()), r.state,
                               std::move(r.hints));
  });
}

// The numbered form comes first everywhere and is not retried: what fails
// after its digits fails at a number, where no other form can start. The
// indirect form and the text labels come before the named one, which they
// never take from (no register name starts with "ind", a quote or a
// bracket), so that a failure inside them is not joined by the named
// form's failure to know the word; the named form comes last.

const Parser<RpnOperand>& registerOperand() {
  static const Parser<RpnOperand> parser = orRegisterName({numberedRegister()});
  return parser;
}

const Parser<RpnOperand>& indirectOperand() {
  static const Parser<RpnOperand> parser =
      keyword("ind") >> skipMany(whiteSpaceChar()) >>
      map(registerOperand(),
          [](const RpnOperand& r) { return RpnOperand(OpIndirect{r.get<OpNumeric>()->value}); });
  return parser;
}

const Parser<RpnOperand>& operand() {
  static const Parser<RpnOperand> parser = orRegisterName({numberedRegister(), indirectOperand()});
  return parser;
}

const Parser<RpnOperand>& labelOperand() {
  static const Parser<RpnOperand> parser =
      orRegisterName({numberedLabel(), indirectOperand(), textLabel(false)});
  return parser;
}

const Parser<RpnOperand>& labelName() {
  static const Parser<RpnOperand> parser = orRegisterName({numberedLabel(), textLabel(true)});
  return parser;
}

} // namespace vornale::translator::target::nut::rpn
