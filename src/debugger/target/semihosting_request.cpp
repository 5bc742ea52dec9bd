/*
 * Turns C expression texts about a stopped program into values, strings and stores for the
 * semihosting handler. Construction only sets up lazy cells; the first use of a cell builds the
 * shared parser and evaluation context, then parses and types one expression, and later requests
 * reuse that outcome, failures included. Evaluation takes the core as an argument, so one prepared
 * expression serves many stops. Strings are read block by block through the target view, and
 * results are written by evaluating a store built from the field's own typed tree.
 */
#include "debugger/target/semihosting_request.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"
#include "object/symbol.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

namespace p = translator::compiler::il::pattern;
using expression::DQT;
using translator::target::nut::Reg;
using A = expression::ExpressionAttribute;

namespace semihosting_request {
namespace {

std::string nutRegisterText(const Reg& reg) {
  return std::string(translator::target::nut::regText(reg));
}

// The position in this table is the action code minus 2, so rows must stay in code order. Field
// order matters as well: it is the order of preparation, and a field that fails hides those after
// it.
const std::array<ActionFields, 8>& servedActions() {
  static const std::array<ActionFields, 8> actions{{
      {"raise", {"signo", "result"}},
      {"open", {"path", "oflag", "va", "result"}},
      {"close", {"fd", "result"}},
      {"lseek", {"fd", "offset", "whence", "result"}},
      {"read", {"fd", "buf", "count", "result"}},
      {"write", {"fd", "buf", "count", "result"}},
      {"exit", {"exitCode"}},
      {"assert", {"file", "line"}},
  }};
  return actions;
}

constexpr std::int64_t firstServedCode = 2;
// fixedResults_ holds one value for each number here at the same index, and fixedResult relies on
// that pairing.
constexpr std::array<std::int64_t, 7> fixedResultNumbers{
    0,           semiNoSuchFile, semiIOError, semiBadAddress, semiTooManyFiles, semiIllegalSeek,
    semiOverflow};

std::string notANumber(const PreparedExpression& field) {
  return "semi-hosted argument is not a number: " + field.text;
}

// The units the view reads, or the text of either of its failure forms: a
// failed outcome or a raised I/O failure.
std::expected<std::vector<std::uint64_t>, std::string>
readUnits(const frame::TargetView& view, const FullAddress& at, std::int64_t count) {
  // Reads can fail in two ways; turning the raised one into an error text here lets callers handle
  // a single form.
  try {
    return view.readMemory(at, count);
  } catch (const common::IOFailure& failure) {
    return std::unexpected(std::string(failure.what()));
  }
}

// The units of a block of a string, up to the first one memory refuses,
// and that refusal: a string that ends before a register the calculator
// lacks, or before the end of its RAM, is read whole.
struct StringBlock {
  std::vector<std::uint64_t> units;
  std::optional<std::string> refusal;
};

StringBlock readStringBlock(const frame::TargetView& view, const FullAddress& at,
                            std::int64_t count) {
  // The whole block is tried first, and single units are read only after it fails. For a string of
  // 2 characters and its terminator at the very end of memory, an 80-unit read fails, but the
  // retry collects those 3 units before the refusal, and the caller finds the zero.
  auto whole = readUnits(view, at, count);
  if (whole)
    return {std::move(*whole), std::nullopt};
  StringBlock block;
  for (std::int64_t i = 0; i < count; ++i) {
    const FullAddress unit{Address{at._address._unAddress + static_cast<std::uint64_t>(i)},
                           at._memory, at._bank};
    auto one = readUnits(view, unit, 1);
    if (!one || one->empty()) {
      // A read that succeeds with no units has no error of its own, so the block's error stands in
      // for it.
      block.refusal = one ? whole.error() : std::move(one.error());
      return block;
    }
    block.units.push_back(one->front());
  }
  // Even if each unit could be read singly, the failure of the whole block is passed on, and the
  // caller reports it unless one of the units ends the string.
  block.refusal = std::move(whole.error());
  return block;
}

} // namespace
} // namespace semihosting_request

using namespace semihosting_request;

struct SemiHostingRequests::Context {
  expression::ParserConfig<Reg> parser;
  expression::EvalContext<Reg> evaluation;
  expression::TypeSystem types;
  translator::clang::Endian byteOrder;
};

std::string argumentFieldText(const std::string& actionName, const std::string& field) {
  return "((struct _Debug_" + actionName + "_arg*)arg)->" + field;
}

const ActionFields* actionFieldsOf(std::int64_t code) {
  const auto& actions = servedActions();
  // The range is checked while the code is still signed; code 1 would otherwise become an enormous
  // index after the subtraction and cast. Codes 2 to 9 pass.
  if (code < firstServedCode || code >= firstServedCode + std::int64_t(actions.size()))
    return nullptr;
  // Points into a static table, so the pointer stays valid for the rest of the program.
  return &actions[static_cast<std::size_t>(code - firstServedCode)];
}

// The lambdas capture this and run only when their cell is first read, after construction. They
// use the members config_, debugInfo_ and stop_, not the parameters, which have been moved from.
SemiHostingRequests::SemiHostingRequests(std::optional<std::string> root, DebuggerConfig config,
                                         frame::ViewFunction targetView,
                                         std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                                         Location stop)
    : root_(std::move(root).value_or("")), config_(std::move(config)),
      targetView_(std::move(targetView)), debugInfo_(std::move(debugInfo)), stop_(std::move(stop)),
      preparedCount_(std::make_shared<std::int64_t>(0)), context_([this] {
        const expression::TargetTypeConfig typeConfig = config_.targetTypeConfig(debugInfo_.get());
        // Without debug information, or when it names no language, expressions are parsed as C;
        // the byte order falls back to big-endian in the same way.
        auto language = debugInfo_ && debugInfo_->_sourceLanguage ? *debugInfo_->_sourceLanguage
                                                                  : common::Language::C;
        auto byteOrder = debugInfo_ && debugInfo_->_debugInfoEndian
                             ? *debugInfo_->_debugInfoEndian
                             : translator::clang::Endian::BigEndian;
        return Context{expression::parserConfig<Reg>(
                           language, config_.dataAddressParser, config_.createAddress,
                           config_.asConfig, expression::acceptedTypeQualifiers(typeConfig)),
                       // The break routine's scope with every entry it holds, not only
                       // the variables the kernel's own expressions see.
                       expression::newEvalContext<Reg>(
                           [](const kernel::ScopeEntry&) { return true; }, debugInfo_, stop_),
                       expression::typeSystem(typeConfig, debugInfo_.get()), byteOrder};
      }),
      action_([this] { return prepareExpression("action"); }), fixedResults_([this] {
        // Building these values needs the int type, so the first use also builds the context if
        // nothing has done so yet.
        std::vector<SemiValue> values;
        for (const std::int64_t n : fixedResultNumbers)
          values.push_back(intResultValue(static_cast<std::uint64_t>(n)));
        return values;
      }) {
  for (const ActionFields& action : servedActions()) {
    std::vector<common::Lazy<PreparedOutcome>> cells;
    // The text is composed now and held by the cell; parsing waits until a request reaches the
    // field.
    for (const std::string& field : action.fields)
      cells.emplace_back([this, text = argumentFieldText(action.actionName, field)] {
        return prepareExpression(text);
      });
    fields_.push_back(std::move(cells));
  }
}

PreparedOutcome SemiHostingRequests::prepareExpression(const std::string& text) const {
  // Counted before parsing, so a text that fails to parse or type-check is counted too.
  ++*preparedCount_;
  const Context& context = context_.get();
  auto parsed =
      expression::parseExpression(expression::nutRegisterDescription(), context.parser, text);
  if (!parsed)
    return std::unexpected(expression::showExprParseError(parsed.error()));
  auto tree = expression::buildTree(config_, context.evaluation, **parsed);
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  // Shared ownership lets copies of a PreparedExpression, and the evaluator bound below, use one
  // tree without copying it.
  auto typed = std::make_shared<const expression::TypedTree>(std::move(*tree));
  const SemiHostingRequests* self = this;
  std::shared_ptr<const SemiParsedExpression> expression = *parsed;
  // The evaluator owns the parsed and typed forms but holds this object only by plain pointer, so
  // a PreparedExpression must not be evaluated after its SemiHostingRequests is gone.
  return PreparedExpression{text, expression, typed, [self, expression, typed](const Core& core) {
                              return self->evaluateAtStop(core, *expression, typed->tree);
                            }};
}

std::expected<SemiValue, std::string>
SemiHostingRequests::evaluateAtStop(const Core& core, const SemiParsedExpression& parsed,
                                    const expression::ExpressionTree& tree) const {
  const Context& context = context_.get();
  // Reads and stores both go through here, so they share the same byte order, memory view and
  // scope.
  return expression::evaluateExpression(file::dwarf::registerOfOrdinal<Reg>, nutRegisterText,
                                        config_, context.byteOrder, targetView_, core,
                                        context.evaluation, parsed, tree);
}

std::vector<PreparedOutcome> SemiHostingRequests::actionArguments(std::int64_t code) const {
  std::vector<PreparedOutcome> outcomes;
  // This check also guards the index below, since fields_ has entries only for the served codes.
  if (!actionFieldsOf(code))
    return outcomes;
  // Stops after the first failure, which is then the last element. For write (code 7, index 5), a
  // buf that fails to prepare gives two outcomes, fd and the failure, and count and result are not
  // prepared.
  for (const auto& cell : fields_[static_cast<std::size_t>(code - firstServedCode)]) {
    outcomes.push_back(cell.get());
    if (!outcomes.back())
      break;
  }
  return outcomes;
}

namespace {

// Accepts surrogates, unlike isPathCharacter, because readTargetString escapes its characters
// instead of encoding them as UTF-8.
bool isCodePoint(std::uint64_t unit) { return unit <= 0x10FFFF; }

// A character that a host file's name may hold: a Unicode scalar value (no
// surrogate) that is not one of the noncharacters U+FDD0 to U+FDEF and the
// last two of each plane.
bool isPathCharacter(std::uint64_t unit) {
  if (!isCodePoint(unit) || (unit >= 0xD800 && unit <= 0xDFFF))
    return false;
  if (unit >= 0xFDD0 && unit <= 0xFDEF)
    return false;
  // Dropping the lowest bit tests both final code points of a plane at once: 0x1FFFE and 0x1FFFF
  // both give 0xFFFE, while 0x1F600 gives 0xF600 and passes.
  return (unit & 0xFFFE) != 0xFFFE;
}

} // namespace

std::expected<std::string, std::string>
SemiHostingRequests::readTargetString(const Core& core, const FullAddress& start) const {
  auto characters = readTargetCharacters(core, start, isCodePoint);
  if (!characters)
    return std::unexpected(std::move(characters.error()));
  std::string text;
  // Escaping uses the rules for a string in double quotes, so the result may be longer than the
  // text in memory; the length limit applies to the units read.
  for (const char32_t character : *characters)
    text += translator::showCharC(U'"', character);
  return text;
}

std::expected<std::string, std::string>
SemiHostingRequests::readTargetPath(const Core& core, const FullAddress& start) const {
  // Refusing surrogates here means that the encoder below receives only scalar values.
  auto characters = readTargetCharacters(core, start, isPathCharacter);
  if (!characters)
    return std::unexpected(std::move(characters.error()));
  return common::encodeUtf8(*characters);
}

std::expected<std::u32string, std::string>
SemiHostingRequests::readTargetCharacters(const Core& core, const FullAddress& start,
                                          bool (*isCharacter)(std::uint64_t)) const {
  // One view serves the entire string, so its blocks are read through the same view of the core.
  const frame::TargetView view = targetView_(core);
  const auto addressText = [&] {
    return config_.showFullAddress(kernel::interaction::Interpreter::Console, start);
  };
  std::u32string text;
  std::int64_t read = 0;
  // One unit beyond the longest string tells a string of exactly that
  // length, whose terminator it is, from a longer one.
  while (read <= maxSemiHostedStringLength) {
    // With a limit of 4096 and blocks of 80, 51 full blocks cover 4080 units and the last one asks
    // for 17, giving 4097 in total.
    const std::int64_t count =
        std::min(semiHostedStringBlock, maxSemiHostedStringLength + 1 - read);
    const FullAddress at{Address{start._address._unAddress + static_cast<std::uint64_t>(read)},
                         start._memory, start._bank};
    StringBlock block = readStringBlock(view, at, count);
    // The units obtained are examined before the refusal, so a terminator found ahead of
    // unreadable memory still yields the string, and a bad unit is reported in preference to the
    // refusal.
    for (const std::uint64_t unit : block.units) {
      if (unit == 0)
        return text;
      if (!isCharacter(unit))
        return std::unexpected("semi-hosted string at " + addressText() + " holds the unit " +
                               std::to_string(unit) + ", which is no character");
      // Both predicates passed in refuse anything above 0x10FFFF, so the narrowing loses no bits.
      text += static_cast<char32_t>(unit);
    }
    if (block.refusal)
      return std::unexpected(std::move(*block.refusal));
    read += count;
  }
  // Reached only when 4097 units held no zero, so a string of exactly 4096 characters is still
  // accepted.
  return std::unexpected("semi-hosted string at " + addressText() + " is longer than " +
                         std::to_string(maxSemiHostedStringLength) + " characters");
}

std::expected<FullAddress, std::string>
SemiHostingRequests::valueToDataAddress(const SemiValue& value,
                                        const PreparedExpression& field) const {
  // An address value is returned whole, keeping its memory and bank, which a round trip through
  // its bits would lose.
  if (const auto* address = std::get_if<expression::AddressValue<DQT>>(&value))
    return address->address;
  const auto bits = expression::rawValueBits(value);
  if (!bits)
    return std::unexpected(notANumber(field));
  return config_.createAddress(MemoryKind::Data, *bits, std::nullopt);
}

std::expected<std::int64_t, std::string>
SemiHostingRequests::integerOf(const SemiValue& value, const PreparedExpression& field) {
  const auto bits = expression::rawValueBits(value);
  if (!bits)
    return std::unexpected(notANumber(field));
  // The bits are reinterpreted as signed, not range-checked: 0xFFFFFFFFFFFFFFFB becomes -5.
  return static_cast<std::int64_t>(*bits);
}

SemiValue SemiHostingRequests::intResultValue(std::uint64_t bits) const {
  // The cast restores the sign of a negative number passed as unsigned, so semiNoSuchFile arrives
  // as a large value and is held as -2 again.
  return expression::IntegralValue<Reg, DQT>{std::nullopt, semiHostingTypeSystem().int_,
                                             static_cast<std::int64_t>(bits)};
}

// Returns a reference into the lazily built list, valid as long as this object. The number must be
// one of fixedResultNumbers; any other ends in internalError.
const SemiValue& SemiHostingRequests::fixedResult(std::int64_t number) const {
  const auto& values = fixedResults_.get();
  for (std::size_t i = 0; i < fixedResultNumbers.size(); ++i)
    if (fixedResultNumbers[i] == number)
      return values[i];
  common::internalError("fixedResult: no fixed result " + std::to_string(number));
}

std::expected<void, std::string>
SemiHostingRequests::writeResultField(const Core& core, const PreparedExpression& field,
                                      const SemiValue& value) const {
  // The typed form of a field access is a dereference, whose operand is the address to store to.
  // An expression of another shape has no such address and is refused before anything is written.
  const auto deref = translator::compiler::il::matchDeref<A>(field.typedTree->tree);
  if (!deref)
    return std::unexpected("not an assignable value " +
                           expression::showExpr<Reg>(
                               nutRegisterText,
                               [](const FullAddress& a) { return common::show(a); },
                               *field.parsedExpression));
  const auto& [type, operand] = *deref;
  const auto bits = expression::rawValueBits(value);
  if (!bits)
    return std::unexpected(notANumber(field));
  // The constant carries the field's type, so that the store writes the
  // bits in the field's width and representation, never converted.
  const auto store =
      p::Store<A>(type, operand,
                  p::LoadConst<A>(type, translator::expr::Value{static_cast<std::int64_t>(*bits)}));
  // The store is evaluated like any other expression; the value it yields is dropped, and only a
  // failure, such as a refused memory write, reaches the caller.
  auto stored = evaluateAtStop(core, *field.parsedExpression, store);
  if (!stored)
    return std::unexpected(std::move(stored.error()));
  return {};
}

const expression::TypeSystem& SemiHostingRequests::semiHostingTypeSystem() const {
  // Builds the context on the first call; the reference stays valid as long as this object does.
  return context_.get().types;
}

} // namespace vornale::debugger::target
