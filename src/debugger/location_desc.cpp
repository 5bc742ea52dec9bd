/*
 * Compares, prints and builds the descriptions of places that a user names in commands. Comparing
 * and printing both dispatch on the alternative held by the variant, so a new alternative needs a
 * branch in each. Register and address texts come from functions the caller passes in, which keeps
 * the notation out of this code. Building looks only at the outermost term of an expression.
 */
#include "debugger/location_desc.hpp"

#include "common/overloaded.hpp"
#include "object/symbol.hpp"

namespace vornale::debugger {

namespace {

using Reg = translator::target::nut::Reg;

// Tests the outermost term alone: 4096 is a literal, main+4 is not, although it contains one.
bool isLiteral(const expression::ParsedExpression<Reg>& e) {
  return std::holds_alternative<expression::TermLitInt>(e) ||
         std::holds_alternative<expression::TermLitChar>(e) ||
         std::holds_alternative<expression::TermLitFloat>(e) ||
         std::holds_alternative<expression::TermLitDouble>(e) ||
         std::holds_alternative<expression::TermLitAddress>(e);
}

} // namespace

bool locationDescEqual(const LocationDesc& a, const LocationDesc& b) {
  // Must come first: the std::get calls below throw unless b holds the same alternative as a.
  if (a.desc.index() != b.desc.index())
    return false;
  return std::visit(common::overloaded{
                        [&](const FileLocation& x) {
                          const auto& y = std::get<FileLocation>(b.desc);
                          return x.fileName == y.fileName && x.line == y.line;
                        },
                        [&](const SymbolLocation& x) {
                          return x.symbol == std::get<SymbolLocation>(b.desc).symbol;
                        },
                        [&](const AddressLocation& x) {
                          // Compares the expressions themselves, not the pointers, so separately
                          // built copies are equal. Neither pointer may be null.
                          return *x.address == *std::get<AddressLocation>(b.desc).address;
                        },
                        [&](const SpecificLocation& x) {
                          return x.address == std::get<SpecificLocation>(b.desc).address;
                        },
                        [](const BreakHere&) { return false; },
                    },
                    a.desc);
}

std::string showLocationDesc(const std::function<std::string(const Reg&)>& registerText,
                             const std::function<std::string(const FullAddress&)>& addressText,
                             const LocationDesc& location) {
  return std::visit(
      common::overloaded{
          [](const FileLocation& l) {
            const std::string line = std::to_string(l.line);
            return l.fileName ? *l.fileName + ":" + line : line;
          },
          [](const SymbolLocation& l) { return translator::showSymbol(l.symbol); },
          [&](const AddressLocation& l) {
            const std::string text = expression::showExpr(registerText, addressText, *l.address);
            return isLiteral(*l.address) ? "*" + text : text;
          },
          [&](const SpecificLocation& l) { return addressText(l.address); },
          [&](const BreakHere& l) { return l.address ? addressText(*l.address) : std::string(); },
      },
      location.desc);
}

LocationDesc locationDesc(const expression::ExpressionPtr<Reg>& expression) {
  if (const auto* symbol = std::get_if<expression::TermSymbol>(expression.get()))
    return {SymbolLocation{symbol->symbol}};
  // The context stays null, and the expression is kept through a copy of its pointer. Even main+4,
  // which starts with a symbol, ends up here.
  return {AddressLocation{expression, nullptr}};
}

} // namespace vornale::debugger
