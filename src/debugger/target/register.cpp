/*
 * Appends a register suffix to a string as ."field" or [index], whichever alternative the variant
 * holds.
 */
#include "debugger/target/register.hpp"

#include "common/overloaded.hpp"

namespace vornale::debugger::target {

void showRegisterSuffix(std::string& out, const RegisterSuffix& suffix) {
  std::visit(common::overloaded{[&](const RegisterField& f) {
                                  out += '.';
                                  // Written as a quoted and escaped literal, so the field a"b
                                  // comes out as ."a\"b".
                                  common::showStringLiteral(out, f.field);
                                },
                                [&](const RegisterIndex& i) {
                                  out += '[';
                                  out += std::to_string(i.index);
                                  out += ']';
                                }},
             suffix);
}

} // namespace vornale::debugger::target
