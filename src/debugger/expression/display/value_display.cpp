/*
 * Turns evaluated values into shown values whose scalars carry a closure that yields their text on
 * demand. displayContext gathers what the display needs behind lazy members, and showWithin picks
 * a rendering by the value's alternative: integers, floating numbers and addresses are rendered
 * here, while records go to showAggregate, whose walk comes back to showWithin for its scalar
 * leaves. evaluateShownExpression puts evaluation in front of this and hands the same evaluator to
 * both steps. The context only points at the configuration and the display, so both must outlive
 * it, whereas the finished closures own copies of what they use.
 */
#include "debugger/expression/display/value_display.hpp"

#include "common/coercion.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/display/value_display_internal.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
using common::options::Interpreter;
using kernel::interaction::Format;
using kernel::interaction::WordFormatter;
using translator::target::nut::Reg;

using Integral = IntegralValue<Reg, DQT>;

[[noreturn]] void displayInternalError(std::string_view what) {
  common::internalError("Debugger/Expression/Display: " + std::string(what));
}

// The text is fixed here and owned by the closure, so it is the same for both interpreters and
// stays valid after the context is gone.
NutShownScalar scalarWithText(const DQT& type, const NutValue& value, std::string text) {
  return {type, value, std::nullopt, [text = std::move(text)](Interpreter) { return text; }};
}

// --- Floating texts ----------------------------------------------------------------------

// The shortest digits d1 ... dn of a positive finite x and the exponent e
// with x = 0.d1...dn * 10^e, from the scientific form "d[.ddd]e[+-]xx".
template <typename F> std::pair<std::string, int> shortestDigits(F x) {
  char buffer[64];
  const auto written =
      std::to_chars(std::begin(buffer), std::end(buffer), x, std::chars_format::scientific);
  // The buffer has ample room for the shortest scientific form of a float or double, so a failure
  // here means a broken assumption and not an unusual number.
  if (written.ec != std::errc{})
    displayInternalError("no digits for a floating value");
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t mark = text.find('e');
  std::string digits;
  for (const char ch : text.substr(0, mark))
    if (ch != '.')
      digits += ch;
  int exponent = 0;
  std::string_view power = text.substr(mark + 1);
  // std::from_chars accepts a leading minus but rejects a plus, which to_chars writes for
  // exponents that are not negative; left in place, it would leave the exponent at 0.
  if (!power.empty() && power.front() == '+')
    power.remove_prefix(1);
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  // Moving the point in front of the first digit raises the exponent by one: 1234.5 is written
  // "1.2345e+03" and gives the digits "12345" with exponent 4.
  return {digits, exponent + 1};
}

// The order of the tests matters: NaN, infinities, signs and zero are dealt with first, because
// shortestDigits expects a positive finite number.
template <typename F> std::string floatingText(F x) {
  if (std::isnan(x))
    return "NaN";
  if (std::isinf(x))
    return x < 0 ? "-Infinity" : "Infinity";
  // Testing the sign bit and not x < 0 also catches negative zero, which becomes "-0.0". The
  // recursion goes one level deep, as -x has its sign bit clear.
  if (std::signbit(x))
    return "-" + floatingText(-x);
  if (x == 0)
    return "0.0";
  const auto [digits, e] = shortestDigits(x);
  // Exponent 0 means 0.1 <= x < 1, so the digits follow the point directly: 0.5 has the digits "5"
  // and gives "0.5".
  if (e == 0)
    return "0." + digits;
  // Numbers from 1 up to below 10^7 have e integer digits. With 1234.5, e is 4, which splits
  // "12345" into "1234" and "5".
  if (e > 0 && e <= 7) {
    const auto whole = static_cast<std::size_t>(e);
    std::string integerPart = digits.substr(0, std::min(whole, digits.size()));
    // Shortest digits drop trailing zeros, so they are put back up to the point: 100 has the
    // digits "1" and e = 3, giving "100" and then "100.0".
    integerPart.resize(whole, '0');
    const std::string fraction = digits.size() > whole ? digits.substr(whole) : "0";
    return integerPart + "." + fraction;
  }
  // Exponent notation puts one digit before the point, hence e - 1: 0.05 has the digits "5" and e
  // = -1 and becomes "5.0e-2". A lone digit gets "0" as its fraction.
  const std::string rest = digits.size() > 1 ? digits.substr(1) : "0";
  return digits.substr(0, 1) + "." + rest + "e" + std::to_string(e - 1);
}

// --- Integers ------------------------------------------------------------------------------

std::uint64_t widthMask(std::int64_t width) {
  // Shifting a 64-bit number by 64 or more is undefined, so full width is answered apart. A width
  // of 8 gives 0xff, and a width of zero or less keeps no bits.
  if (width >= 64)
    return ~std::uint64_t{0};
  if (width <= 0)
    return 0;
  return (std::uint64_t{1} << width) - 1;
}

// The first enumerator whose constant is the number.
std::optional<std::string> enumeratorName(const c::Enum<TypeAnnotation>& enumeration,
                                          std::int64_t n) {
  // With several constants of the same number, the first declared one wins. A constant that is not
  // a plain number is an internal error, but only if the search reaches it before a match.
  for (const c::EnumConst& constant : enumeration.constants) {
    const auto* number = constant.value.get<translator::expr::Value>();
    if (!number)
      displayInternalError("the enumerator " + constant.name + " is no integer constant");
    if (number->value == n)
      return constant.name;
  }
  return std::nullopt;
}

// Renders one integer at the bit width of its type. It refers to the context and the value without
// copying them, so it must be used up while both are alive.
class IntegerText {
public:
  IntegerText(const DisplayContext& context, const Integral& value)
      : context_(context), value_(value), width_(context.typeLookup.get().typeSize(value.type)) {}

  std::string text() const {
    const std::optional<WordFormatter>& formatter = context_.display->formatter;
    const std::uint64_t mask = widthMask(width_);
    const std::uint64_t n = common::toUnsigned(value_.integer);
    // The sign is split off only when no format was chosen; a formatter gets the masked bits
    // instead. Negating in unsigned arithmetic keeps the most negative number from overflowing: -1
    // as a 32-bit int has the magnitude (~n + 1) & 0xffffffff = 1 and gives "-1", while the same
    // integer under an unsigned type falls through to 4294967295.
    if (!formatter && value_.integer < 0 && signedOrFloating())
      return "-" + numberText((~n + 1) & mask);
    return numberText(n & mask);
  }

private:
  // Floating types count as signed here, since an integer value can carry one as its type.
  bool signedOrFloating() const {
    const auto part = c::typePart(value_.type);
    return std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Float>(part);
  }

  std::string numberText(std::uint64_t u) const {
    const std::optional<WordFormatter>& formatter = context_.display->formatter;
    if (!formatter)
      return kernel::interaction::formatUnsigned(u);
    // At the value's width: /d reads its bits as a two's complement number
    // of that width, whatever the signedness of its type (/d of 0xffffffff
    // as an unsigned int is -1); /c cuts them to a char of the type's own
    // signedness.
    const WordFormatter padded = kernel::interaction::formatterAtWidth(
        width_, signedOrFloating() ? *formatter
                                   : kernel::interaction::unsignedValueFormatter(
                                         context_.display->cconv, *formatter));
    // The register's own printer applies only in the natural register format and to a value that
    // still knows its register. The hook may be unset or may have no printer for this register;
    // the number is then rendered like any other.
    if (padded.format == Format::FormatNaturalReg && value_.fromRegister &&
        context_.config->registerPrettyPrint)
      if (const auto printer = context_.config->registerPrettyPrint(*value_.fromRegister))
        return printer->first(u);
    return padded.render(u);
  }

  const DisplayContext& context_;
  const Integral& value_;
  std::int64_t width_;
};

// The string a character pointer points to, when it is one and a string
// can be read there; `address` gives the pointed-to address.
std::optional<std::string> pointedString(const DisplayContext& context, const DQT& type,
                                         const std::function<FullAddress()>& address) {
  // The address comes as a callable so that it is computed only once the type is known to point to
  // characters and a memory reader exists; other values never pay for the conversion.
  const auto part = c::typePart(type);
  const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&part);
  if (!pointer)
    return std::nullopt;
  const auto size = charElementSize(context, *pointer->pointee);
  if (!size || !context.readMemory.get())
    return std::nullopt;
  return stringAt(context, address(), *size);
}

NutShownScalar showIntegral(const DisplayContext& context, const Integral& value) {
  const auto part = c::typePart(value.type);
  // An enumeration value that matches a constant shows the name alone, before any format is looked
  // at. A number without a matching constant falls through and shows as an integer.
  if (const auto* enumeration = std::get_if<c::Enum<TypeAnnotation>>(&part))
    if (auto name = enumeratorName(*enumeration, value.integer))
      return scalarWithText(value.type, value, std::move(*name));
  std::string text = IntegerText(context, value).text();
  if (const auto string = pointedString(
          context, value.type, [&] { return context.assembler.get().toDataAddress(value); }))
    text += " " + *string;
  return scalarWithText(value.type, value, std::move(text));
}

// --- Addresses -----------------------------------------------------------------------------

NutShownScalar showAddress(const DisplayContext& context, const AddressValue<DQT>& value) {
  // The string is looked up under the pointer's own type before the formats part, as both the
  // numeric and the symbolic form end with it.
  std::string suffix;
  if (const auto string = pointedString(context, value.type, [&] { return value.address; }))
    suffix = " " + *string;
  const std::optional<WordFormatter>& formatter = context.display->formatter;
  if (formatter && kernel::interaction::forcedAddressFormatter(*formatter)) {
    const auto& conversion = context.display->addressConversion;
    if (!conversion)
      displayInternalError("no address conversion to show an address as a number");
    // The number is shown under voidPointer's type and not under value.type, so the string suffix
    // found above has to be added by hand below.
    NutShownScalar number =
        showIntegral(context, Integral{std::nullopt, voidPointer<DQT>(),
                                       conversion->addressToNumber(value.address)});
    // The old closure is run before it is replaced. Rendering for the console alone is enough,
    // because showIntegral's text does not depend on the interpreter.
    number.shownText = [text = number.shownText(Interpreter::Console) + suffix](Interpreter) {
      return text;
    };
    return number;
  }
  // Here the text does depend on the interpreter, so it is made on request; the function, address
  // and suffix are copied in to outlast the context.
  return {value.type, value, std::nullopt,
          [show = context.config->showFullAddress, address = value.address,
           suffix = std::move(suffix)](Interpreter interpreter) {
            return show(interpreter, address) + suffix;
          }};
}

} // namespace

// --- The dispatch --------------------------------------------------------------------------

const NutShownValue& unavailableShown() {
  // Built once on first use and handed out by reference; callers that return a NutShownValue copy
  // it.
  static const NutShownValue shown =
      NutShownScalar{voidType(), std::nullopt, std::nullopt, [](Interpreter) { return "N/A"; }};
  return shown;
}

// Each precision needs its own instantiation: the float nearest 0.1 gives "0.1", but widened to
// double first it would give 0.10000000149011612.
std::string floatText(float x) { return floatingText(x); }
std::string doubleText(double x) { return floatingText(x); }

// The parts build on one another: type configuration, then type system, then type lookup. Their
// closures share ownership of the debugging information and copy the functions they call, while
// config and display are kept as plain pointers.
DisplayContext displayContext(const target::DebuggerConfig& config,
                              const std::optional<EvaluatorModule>& evaluator,
                              const kernel::interaction::VariableDisplay& display) {
  const std::shared_ptr<const kernel::ProgramDebugInfo> info = display.mDi;
  const common::Lazy<TargetTypeConfig> typeConfig(
      [make = config.targetTypeConfig, info] { return make(info.get()); });
  const common::Lazy<TypeSystem> types(
      [typeConfig, info] { return typeSystem(typeConfig.get(), info.get()); });
  // The evaluator's own operations take precedence over the display's. When neither supplies them,
  // the error is raised on first use and not here, so values that need no assembling, such as
  // floats, can still be shown.
  common::Lazy<ValueAssembleModule> assembler =
      evaluator ? evaluator->valueAssembleModule
                : common::Lazy<ValueAssembleModule>([module = display.vdvalueAssembleModule] {
                    if (!module)
                      displayInternalError("no value operations to show a value with");
                    return *module;
                  });
  return DisplayContext{
      .config = &config,
      .display = &display,
      .typeLookup =
          common::Lazy<TypeLookup>([typeConfig, types, info, resolve = display.safeLookupDIE] {
            return newTypeLookup(typeConfig.get(), types.get(), info, resolve);
          }),
      .assembler = std::move(assembler),
      .readMemory =
          common::Lazy<std::optional<ReadMemory>>([evaluator]() -> std::optional<ReadMemory> {
            if (!evaluator)
              return std::nullopt;
            // Two levels are checked: the reader may be absent, or present but empty. Both become
            // nullopt, which pointedString takes as a reason to read no string.
            const auto& reader = evaluator->eReadMemory.get();
            if (!reader || !*reader)
              return std::nullopt;
            return *reader;
          }),
      .layoutOf =
          [types, info](const DQT& type) -> std::optional<translator::compiler::RecordLayout<DQT>> {
        // Without debugging information there is no layout to look up, and the walk takes a
        // missing layout as "not a record".
        if (!info)
          return std::nullopt;
        return kernel::recordLayout(types.get(), *info, type);
      },
  };
}

// Serves both the top-level value and the scalar leaves of a compound walk, so leaves follow the
// same rules for formats, enumerators and strings.
NutShownValue showWithin(const DisplayContext& context, const NutValue& value) {
  return std::visit(
      common::overloaded{
          [&](const Integral& v) -> NutShownValue { return showIntegral(context, v); },
          [&](const FloatValue<DQT>& v) -> NutShownValue {
            return scalarWithText(v.type, v, floatText(v.number));
          },
          [&](const DoubleValue<DQT>& v) -> NutShownValue {
            return scalarWithText(v.type, v, doubleText(v.number));
          },
          [&](const AddressValue<DQT>& v) -> NutShownValue { return showAddress(context, v); },
          [&](const RecordValue<DQT>& v) -> NutShownValue {
            // Member offsets come only from the debugging information, so without it the whole
            // record is unavailable, not just some members.
            if (!context.display->mDi)
              return unavailableShown();
            return showAggregate(context, v.type, v.words);
          },
      },
      value);
}

NutShownValue showValue(const target::DebuggerConfig& config,
                        const std::optional<EvaluatorModule>& evaluator,
                        const kernel::interaction::VariableDisplay& display,
                        const NutValue& value) {
  return showWithin(displayContext(config, evaluator, display), value);
}

std::expected<DisplayedValue, std::string>
evaluateShownExpression(RegisterOperations registerOperations, ShowRegister showRegister,
                        const kernel::interaction::VariableDisplay& display,
                        const target::DebuggerConfig& config, Endian endian,
                        std::optional<frame::ViewFunction> viewFunction,
                        std::optional<target::Core> core, const EvalContext<Reg>& context,
                        const ParsedExpression<Reg>& expression, const ExpressionTree& tree) {
  // Held as an optional because showValue takes one; passing this evaluator on lets strings be
  // read through the memory reader that served the evaluation.
  const std::optional<EvaluatorModule> module =
      evaluator(std::move(registerOperations), std::move(showRegister), config, endian,
                std::move(viewFunction), std::move(core), context);
  auto value = module->evaluate(expression, tree);
  if (!value)
    return std::unexpected(std::move(value.error()));
  // Must come before the value is moved into the result, since showing reads it.
  NutShownValue shown = showValue(config, module, display, *value);
  return DisplayedValue{std::move(*value), std::move(shown)};
}

// The generic last case takes in every other alternative, so one added later counts as not
// constant without any compile error.
bool constantExpr(const ParsedExpression<Reg>& expression) {
  return std::visit(common::overloaded{
                        [](const TermLitInt&) { return true; },
                        [](const TermLitChar&) { return true; },
                        [](const TermLitFloat&) { return true; },
                        [](const TermLitDouble&) { return true; },
                        [](const TermLitAddress&) { return true; },
                        [](const auto&) { return false; },
                    },
                    static_cast<const ParsedExpressionNode<Reg>&>(expression));
}

} // namespace vornale::debugger::expression
