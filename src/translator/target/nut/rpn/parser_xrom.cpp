// XROM calls: the operand of the XROM mnemonic, calls by bare name and the
// semi-merged arguments of postfix functions.

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/parse_util.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/rpn/parser.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include <fmt/format.h>

#include <expected>

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

constexpr std::uint8_t indirectBit = 0x80;
constexpr std::uint8_t maxRegister = 0x7F;

Reply<std::optional<XROMMerge>> failedAt(const Position& at, std::string message) {
  return Failed{true, Error{at, {}, {}, {std::move(message)}}};
}

// Fails with the message at `start`, before the input that was read.
Parser<RpnOperand> failingAt(Position start, std::string message) {
  return primitive([start, message = std::move(message)](const State&) -> Reply<RpnOperand> {
    return Failed{false, Error{start, {}, {}, {message}}};
  });
}

// The byte of a register-style operand in the text step of the call
// `step`: the register, with bit 7 set when indirect. A register above 127
// has no such byte, as bit 7 would make it an indirect one.
std::expected<std::uint8_t, std::string> registerByte(const RpnOperand& op, std::string_view kind,
                                                      const std::string& step) {
  if (const auto* n = op.get<OpNumeric>()) {
    if (n->value > maxRegister)
      return std::unexpected(fmt::format("register operand {} is above {}: {}",
                                         static_cast<int>(n->value), maxRegister, step));
    return n->value;
  }
  if (const auto* i = op.get<OpIndirect>()) {
    if (i->value > maxRegister)
      return std::unexpected(fmt::format("indirect register {} is above {}: {}",
                                         static_cast<int>(i->value), maxRegister, step));
    return static_cast<std::uint8_t>(i->value | indirectBit);
  }
  return std::unexpected(fmt::format(
      "illegal operand to semi-merged-{} XROM instruction, expecting register style operand",
      kind));
}

std::optional<Boxed<RpnInstr>> textStepOf(Bytes bytes) {
  return Boxed<RpnInstr>(RpnAlpha{std::move(bytes)});
}

// n in base 256, most significant byte first, without leading zero bytes;
// exported as a whole, as byte-wise division is quadratic in the length.
Bytes integerBytes(const common::Integer& n) {
  Bytes out((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8, '\0');
  std::size_t count = 0;
  mpz_export(out.data(), &count, 1, 1, 1, 0, n.get_mpz_t());
  out.resize(count);
  return out;
}

const Parser<common::Integer>& integerArgument() {
  static const Parser<common::Integer> parser = common::naturalNumber()
                                                << operandEnd() << spaceConsumer();
  return parser;
}

const Parser<RpnOperand>& registerArgument() {
  static const Parser<RpnOperand> parser = operand() << spaceConsumer();
  return parser;
}

Parser<std::optional<XROMMerge>> integerLiteralArgument() {
  return map(integerArgument(), [](const common::Integer& n) {
    if (n == 0)
      return std::optional<XROMMerge>(XROMMerge{std::nullopt, SemiMergedIntegerLiteral{}, " 0"});
    return std::optional<XROMMerge>(XROMMerge{textStepOf(integerBytes(n)),
                                              SemiMergedIntegerLiteral{},
                                              " 0x" + common::integerText(n, 16)});
  });
}

// A fault of an argument stands at the argument.
Parser<std::optional<XROMMerge>> dualArgument(const std::string& function) {
  return primitive([function](const State& s) -> Reply<std::optional<XROMMerge>> {
    Steps steps(s);
    const auto first = steps(registerArgument());
    const Position secondAt = steps.state().pos;
    const auto second = first ? steps(registerArgument()) : std::nullopt;
    if (!second)
      return steps.failure();
    const std::string text = " " + common::show(*first) + " " + common::show(*second);
    const auto a = registerByte(*first, "dual", function + text);
    if (!a)
      return failedAt(s.pos, a.error());
    const auto b = registerByte(*second, "dual", function + text);
    if (!b)
      return failedAt(secondAt, b.error());
    return steps.success(std::optional<XROMMerge>(XROMMerge{
        textStepOf(Bytes{static_cast<char>(*a), static_cast<char>(*b)}), SemiMergedDual{}, text}));
  });
}

Parser<std::optional<XROMMerge>> postfixArgument(SemiMergedPostfix kind,
                                                 const std::string& function) {
  return primitive(
      [kind = std::move(kind), function](const State& s) -> Reply<std::optional<XROMMerge>> {
        Steps steps(s);
        const auto argument = steps(registerArgument());
        if (!argument)
          return steps.failure();
        const std::string text = " " + common::show(*argument);
        const auto byte = registerByte(*argument, "postfix", function + text);
        if (!byte)
          return failedAt(s.pos, byte.error());
        if (kind.defaultOperand && **kind.defaultOperand == *argument)
          return steps.success(std::optional<XROMMerge>(XROMMerge{std::nullopt, kind, text}));
        return steps.success(std::optional<XROMMerge>(
            XROMMerge{textStepOf(Bytes(1, static_cast<char>(*byte))), kind, text}));
      });
}

// The steps of a call: the XROM step without the argument's text step, then
// one text step holding the secondary index and the argument bytes.
std::vector<RpnInstr> callSteps(const std::function<RpnOperand(std::optional<XROMMerge>)>& call,
                                std::optional<std::uint8_t> secondaryIndex,
                                const std::optional<XROMMerge>& merge) {
  std::optional<RpnInstr> text;
  std::optional<XROMMerge> callMerge;
  if (merge && merge->step) {
    callMerge = XROMMerge{std::nullopt, merge->kind, merge->text};
    text = **merge->step;
    if (secondaryIndex)
      text = prefixAlpha(*secondaryIndex, *text);
  } else if (secondaryIndex) {
    text = RpnAlpha{Bytes(1, static_cast<char>(*secondaryIndex))};
  }
  std::vector<RpnInstr> steps{XROM{call(callMerge)}};
  if (text)
    steps.push_back(std::move(*text));
  return steps;
}

} // namespace

std::optional<XromFunction> XromNames::findFunction(const std::string& name,
                                                    Language language) const {
  return function ? function(name, language) : std::nullopt;
}

std::optional<PostfixKind> XromNames::findPostfix(const std::string& name) const {
  return postfix ? postfix(name) : std::nullopt;
}

Parser<RpnOperand> xromOperand(XromNames names) {
  // The numbers come first: a text literal never starts with a digit, and a
  // number that does not fit then fails alone, at the number.
  // The comma ends the module number; the function number ends like every
  // operand, so that text run on to it is never another step.
  auto moduleNumber = byteValue(decimalInteger()) << spaceConsumer();
  auto functionNumber = byteValue(decimalInteger()) << operandEnd() << spaceConsumer();
  auto byNumber = lift(
      [](std::uint8_t module, std::uint8_t function) {
        return RpnOperand(OpXROM{{module, function}, std::nullopt, std::nullopt});
      },
      moduleNumber << charToken(U','), functionNumber);
  // A name that calls nothing is reported at its literal.
  auto byName = andThen(
      seq(getPosition(), textLiteral()),
      [names = std::move(names)](const std::tuple<Position, Bytes>& at) {
        const auto& [start, codes] = at;
        const std::string name = calculatorName(codes);
        const auto found = names.findFunction(name, Language::RPN);
        const auto call = [&](RpnOperand op) { return Parser<RpnOperand>(pure(std::move(op))); };
        if (!found)
          return failingAt(start, "unknown XROM label: " + shownRpnName(name));
        return std::visit(
            common::overloaded{
                [&](const XromPrimary& f) {
                  return call(OpXROM{f.number, std::pair(name, Language::RPN), std::nullopt});
                },
                // The XROM step alone cannot carry a secondary function's index.
                [&](const XromSecondary&) {
                  return failingAt(
                      start, "secondary XROM function cannot be called by XROM, call it by name: " +
                                 shownRpnName(name));
                },
                [&](const XromLocal&) {
                  return call(OpXROMLocal{name, std::nullopt});
                },
            },
            *found);
      });
  // The numbers, else the name, as a choice of the two, except that a name
  // that was read and calls nothing fails alone: the numbers' failure at
  // its literal is no part of it.
  return primitive([byNumber = Parser<RpnOperand>(byNumber),
                    byName = Parser<RpnOperand>(byName)](const State& s) -> Reply<RpnOperand> {
    Reply<RpnOperand> numbers = byNumber(s);
    if (numbers.ok() || numbers.consumed)
      return numbers;
    Reply<RpnOperand> named = byName(s);
    if (!named.ok() && !named.consumed)
      named.error = mergeErrors(std::move(named.error), std::move(numbers.error));
    return named;
  });
}

Parser<std::optional<XROMMerge>> postfixOperand(std::optional<PostfixKind> kind,
                                                const std::string& function) {
  if (!kind)
    return pure(std::optional<XROMMerge>());
  return std::visit(common::overloaded{
                        [](const SemiMergedIntegerLiteral&) { return integerLiteralArgument(); },
                        [&](const SemiMergedDual&) { return dualArgument(function); },
                        [&](const SemiMergedPostfix& p) { return postfixArgument(p, function); },
                    },
                    *kind);
}

Parser<std::vector<RpnInstr>> xromNameCall(const XromNames& names, const std::string& word,
                                           Position start) {
  const auto found = names.findFunction(word, Language::MCODE);
  if (!found) {
    // The word is read: the failure is at its start, after consumed input.
    return primitive([start, word](const State&) -> Reply<std::vector<RpnInstr>> {
      return Failed{
          false,
          Error{start, {Tokens{common::decodeUtf8(word)}}, {Tokens{U"RPN instruction"}}, {}}};
    });
  }
  const auto name = std::pair(word, Language::MCODE);
  std::function<RpnOperand(std::optional<XROMMerge>)> call;
  std::optional<std::uint8_t> secondaryIndex;
  std::visit(common::overloaded{
                 [&](const XromPrimary& f) {
                   call = [f, name](std::optional<XROMMerge> m) {
                     return RpnOperand(OpXROM{f.number, name, std::move(m)});
                   };
                 },
                 [&](const XromSecondary& f) {
                   secondaryIndex = f.index;
                   call = [f, name](std::optional<XROMMerge> m) {
                     return RpnOperand(OpXROM{f.number, name, std::move(m)});
                   };
                 },
                 [&](const XromLocal&) {
                   call = [word](std::optional<XROMMerge> m) {
                     return RpnOperand(OpXROMLocal{word, std::move(m)});
                   };
                 },
             },
             *found);
  return map(postfixOperand(names.findPostfix(word), word),
             [call, secondaryIndex](const std::optional<XROMMerge>& merge) {
               return callSteps(call, secondaryIndex, merge);
             });
}

} // namespace vornale::translator::target::nut::rpn
