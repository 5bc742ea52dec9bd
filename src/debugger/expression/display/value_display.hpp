#pragma once
// The value display: evaluated values become shown values, trees whose
// scalars render their own texts for the console or the machine interface
// and whose compounds hold the members of records and unions and the
// elements of arrays; the two text layouts of a finished tree; and the
// evaluation of an expression for display in one step.
//
// Integers are masked to their type's width and signed where the type is,
// enumeration constants appear by name, and every display format is
// honoured; floats and doubles get their shortest decimal text. Addresses
// appear in the target's own notation, or as numbers under the integer
// formats. A pointer to characters is followed by the quoted, escaped
// string it points to, read from target memory through the evaluator that
// produced the value. Records and arrays are cut member by member and
// element by element along their C types, with bit-fields extracted; a
// part that the debugging information does not let the display read shows
// as "N/A" and the rest of the value is still shown.
//
// Shown texts capture nothing that lives only on the calling thread.

#include "common/integer.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction {
struct VariableDisplay; // what the value printer needs (interaction/response.hpp)
} // namespace vornale::debugger::kernel::interaction

namespace vornale::debugger::expression {

using NutShownValue = ShownValue<translator::target::nut::Reg>;
using NutShownScalar = ShownScalar<translator::target::nut::Reg>;
using NutShownCompound = ShownCompound<translator::target::nut::Reg>;

// An evaluated value with its shown form.
struct DisplayedValue {
  NutValue value;
  NutShownValue shown;
};

// The scalar of type void with no value and no name whose text is "N/A"
// for both interpreters: what stands where a value cannot be shown.
const NutShownValue& unavailableShown();

// The value as it is shown. The evaluator that produced the value, when
// given, supplies the value operations and the memory reader for the
// strings of character pointers; otherwise the display's value operations
// serve and no string is read. Records need the display's debugging
// information: without it they show as "N/A".
NutShownValue showValue(const target::DebuggerConfig& config,
                        const std::optional<EvaluatorModule>& evaluator,
                        const kernel::interaction::VariableDisplay& display, const NutValue& value);

// Evaluates the typed tree with a new evaluator over the inputs and shows
// the value with that evaluator, or gives the evaluator's error text
// unchanged.
std::expected<DisplayedValue, std::string> evaluateShownExpression(
    RegisterOperations registerOperations, ShowRegister showRegister,
    const kernel::interaction::VariableDisplay& display, const target::DebuggerConfig& config,
    Endian endian, std::optional<frame::ViewFunction> viewFunction,
    std::optional<target::Core> core, const EvalContext<translator::target::nut::Reg>& context,
    const ParsedExpression<translator::target::nut::Reg>& expression, const ExpressionTree& tree);

// The console's layout: one line per scalar, a compound headed by its type
// text, its name and " = {", its children indented by two more blanks,
// then "}"; the given value's own header is a bare "{" unless
// `showTopHeader`. Lines are joined by line feeds, with none at the end.
std::string showIndentedMultiline(common::options::Interpreter interpreter, bool showTopHeader,
                                  const NutShownValue& value);

// The machine interface's layout on one line: "{ " and the children joined
// by ", " and " }" at the top; a nested compound " name = { ... }", its
// type left out.
std::string showCompoundSingleLine(common::options::Interpreter interpreter,
                                   const NutShownValue& value);

// Whether the expression is a literal; only its outermost alternative is
// looked at.
bool constantExpr(const ParsedExpression<translator::target::nut::Reg>& expression);

// "[", the index in decimal, "]", then the text.
std::string indexLabel(const common::Integer& index, std::string_view text);

// The character codes as a quoted C string literal: the double quote and
// the backslash escaped, printable characters as themselves, C's letter
// escapes, three octal digits up to 255, "\u" and four hexadecimal digits
// up to 0xFFFF, "\U" and eight up to 32 bits, "\x" and the hexadecimal
// digits beyond.
std::string showCString(const std::vector<std::int64_t>& codes);

// The shortest decimal text that reads back as the number in its own
// precision: fixed notation from 0.1 up to below 10^7 and for zero
// ("0.0", "0.5", "1234567.0"), otherwise exponent notation ("1.0e7",
// "5.0e-2"); "NaN", "Infinity", "-Infinity"; negative zero "-0.0".
std::string floatText(float x);
std::string doubleText(double x);

} // namespace vornale::debugger::expression
