#include "common/register_argument.hpp"

#include "common/overloaded.hpp"

namespace vornale::common {

void showRegisterSuffix(std::string& out, const RegisterSuffix& suffix) {
  std::visit(overloaded{[&](const RegisterField& f) {
                          out += '.';
                          showStringLiteral(out, f.field);
                        },
                        [&](const RegisterIndex& i) {
                          out += '[';
                          out += std::to_string(i.index);
                          out += ']';
                        }},
             suffix);
}

} // namespace vornale::common
