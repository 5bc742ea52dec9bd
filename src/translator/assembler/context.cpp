#include "translator/assembler/context.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

namespace vornale::translator::assembler {

common::Pos<> contextPos(const Context& context) {
  return std::visit(common::overloaded{
                        [](const AsmContext& c) {
                          if (c.ctxPos.empty())
                            common::internalError("contextPos: empty position stack");
                          return c.ctxPos.front().sourcePosition;
                        },
                        [](const RpnContext& c) {
                          return c.position.value_or(common::Pos<>{c.file, c.line, 1});
                        },
                    },
                    context);
}

} // namespace vornale::translator::assembler
