#include "translator/assembler/context.hpp"

#include "common/exception.hpp"

namespace vornale::translator::assembler {

using namespace vornale::common;

namespace {

const PositionStack& nonEmptyStack(const Context& context, const char* operation) {
  const SourceContext* source = context.source();
  if (!source)
    internalError(std::string(operation) + ": an RPN context has no position stack");
  if (source->ctxPos.empty())
    internalError(std::string(operation) + ": empty position stack");
  return source->ctxPos;
}

} // namespace

const PositionStack& ctxPos(const Context& context) {
  const SourceContext* source = context.source();
  if (!source)
    internalError("ctxPos: an RPN context has no position stack");
  return source->ctxPos;
}

Pos<> contextPos(const Context& context) {
  if (const auto* rpn = rpnContext(context))
    return rpn->position ? *rpn->position : Pos<>{rpn->file, rpn->line, 1};
  return nonEmptyStack(context, "contextPos").front().sourcePosition;
}

std::vector<SourcePos> contextSourcePos(const Context& context) {
  if (const SourceContext* source = context.source())
    return source->ctxPos;
  return {SourcePos{contextPos(context), {}}};
}

const SourcePos& mainSourcePos(const Context& context) {
  return nonEmptyStack(context, "mainSourcePos").back();
}

} // namespace vornale::translator::assembler
