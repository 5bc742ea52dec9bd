// The two text layouts of a shown value: the console's indented lines and
// the machine interface's single line. Both only call the scalars' texts.

#include "debugger/expression/display/value_display.hpp"

#include "common/show.hpp"
#include "translator/compiler/type.hpp"

#include <cstddef>
#include <variant>

namespace vornale::debugger::expression {
namespace {

using common::options::Interpreter;

// Appends one value and, through recursion, its children, each two columns deeper. An indent of 0
// marks the outermost value.
void appendLines(std::string& out, Interpreter interpreter, bool showTopHeader,
                 const NutShownValue& value, std::size_t indent) {
  // The line break comes before a nested value rather than after it, so the finished text has no
  // trailing newline.
  if (indent > 0)
    out += '\n';
  const std::string blanks(indent, ' ');
  if (const auto* scalar = std::get_if<NutShownScalar>(&value)) {
    out += blanks + scalar->shownText(interpreter);
    return;
  }
  const auto& compound = std::get<NutShownCompound>(value);
  // The header can be left out at the top only; a nested compound needs it to tell which member it
  // is.
  if (indent == 0 && !showTopHeader) {
    out += "{";
  } else {
    out += blanks + common::show(compound.shownType);
    if (compound.shownName)
      out += " " + *compound.shownName;
    out += " = {";
  }
  for (const NutShownValue& child : compound.shownChildren)
    appendLines(out, interpreter, showTopHeader, child, indent + 2);
  out += "\n" + blanks + "}";
}

std::string singleLine(Interpreter interpreter, const NutShownValue& value, bool top) {
  if (const auto* scalar = std::get_if<NutShownScalar>(&value))
    return scalar->shownText(interpreter);
  const auto& compound = std::get<NutShownCompound>(value);
  std::string body;
  for (std::size_t i = 0; i < compound.shownChildren.size(); ++i) {
    if (i > 0)
      body += ", ";
    body += singleLine(interpreter, compound.shownChildren[i], false);
  }
  // The blank before the brace is unconditional, so an empty compound reads as two blanks between
  // braces.
  body += " }";
  if (top)
    return "{ " + body;
  // The leading blank stands where the type would be. After the ", " separator it makes the two
  // blanks seen before a nested compound.
  if (compound.shownName)
    return " " + *compound.shownName + " = { " + body;
  return " = { " + body;
}

} // namespace

std::string showIndentedMultiline(Interpreter interpreter, bool showTopHeader,
                                  const NutShownValue& value) {
  std::string out;
  appendLines(out, interpreter, showTopHeader, value, 0);
  return out;
}

std::string showCompoundSingleLine(Interpreter interpreter, const NutShownValue& value) {
  return singleLine(interpreter, value, true);
}

} // namespace vornale::debugger::expression
