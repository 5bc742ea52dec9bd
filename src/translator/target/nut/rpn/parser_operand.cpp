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
      map(byteValue(decimalInteger()) << spaceConsumer(),
          [](std::uint8_t n) { return RpnOperand(OpNumeric{n}); });
  return parser;
}

// A numbered label as the calculator keys it: 00 to 99. A larger number
// is refused at its digits, where a jump to it would otherwise be taken
// for one to a missing label.
constexpr unsigned lastLabelNumber = 99;

const Parser<RpnOperand>& numberedLabel() {
  static const Parser<RpnOperand> parser = primitive([number = decimalInteger() << spaceConsumer()](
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

const Parser<RpnOperand>& namedRegister() {
  static const Parser<RpnOperand> parser = andThen(wordToken(), [](const std::string& word) {
    const auto found = registerNameMap().find(word);
    if (found == registerNameMap().end())
      return Parser<RpnOperand>(fail<RpnOperand>("unexpected register: " + word));
    return Parser<RpnOperand>(pure(RpnOperand(OpNumeric{found->second})));
  });
  return parser;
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
// indirect form comes before the named one, which it never takes from (no
// register name starts with "ind"), so that a failure inside it is not
// joined by the named form's failure to know the word "ind"; the named form
// gives way to the next form even after reading its word.

const Parser<RpnOperand>& registerOperand() {
  static const Parser<RpnOperand> parser = numberedRegister() | namedRegister();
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
  static const Parser<RpnOperand> parser =
      choice(numberedRegister(), indirectOperand(), attempt(namedRegister()));
  return parser;
}

const Parser<RpnOperand>& labelOperand() {
  static const Parser<RpnOperand> parser =
      choice(numberedLabel(), indirectOperand(), attempt(namedRegister()), textLabel(false));
  return parser;
}

const Parser<RpnOperand>& labelName() {
  static const Parser<RpnOperand> parser =
      choice(numberedLabel(), attempt(namedRegister()), textLabel(true));
  return parser;
}

} // namespace vornale::translator::target::nut::rpn
