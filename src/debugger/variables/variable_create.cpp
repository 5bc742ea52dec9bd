/*
 * Creates variable objects and answers questions about their type and number of children.
 * varCreate types the expression, evaluates it in the active frame, checks the name, lets
 * recordedFrame settle which frame the object is tied to, and then returns a new table with the
 * object under the root. The caller's table is not modified, so a failed creation uses up neither
 * a number nor a node. The type queries share varRecordLayout with the listing of children, so
 * counts and lists rest on the same layout.
 */
#include "debugger/variables/variable.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/refers_to_locals.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

namespace vornale::debugger {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using expression::DQT;
using expression::EvalFrame;
using expression::Variable;
using Reg = target::TargetRegister;

using FrameOutcome = std::expected<std::pair<EvalFrame, bool>, std::string>;

// Whether the tree reads a register or the canonical frame address, whose
// values are those of the frame it is evaluated in.
bool readsFrameRegisters(const expression::ExpressionTree& tree) {
  return il::anySubtree(tree, [](const expression::ExpressionTree& node) {
    return il::matchLoadRegister(node) || il::matchLoadCFA(node);
  });
}

// The frame the object is tied to by the choice, and whether it keeps its
// typed tree.
FrameOutcome recordedFrame(const VarEvalContext& context, const std::optional<Frame>& activeFrame,
                           const std::optional<FramePlace>& activePlace, const EvalFrame& choice,
                           const expression::TypedTree& tree) {
  // EvalFrame is cast to its variant base so that visit sees the alternatives. In the result, the
  // flag false means the typed tree is dropped and true that varCreate stores it with the object.
  return std::visit(
      common::overloaded{
          [](const expression::Floating&) -> FrameOutcome {
            // A floating object follows whichever frame is current, where its names may have other
            // types, so no tree typed for one frame is kept.
            return std::pair{EvalFrame{expression::Floating{}}, false};
          },
          [&](const expression::Fixed&) -> FrameOutcome {
            // An invocation is identified by function and frame address together; a frame that
            // lacks either cannot be recorded that way.
            const bool functionFrame =
                activeFrame && activeFrame->frameFunction && activeFrame->frameCFA;
            const bool locals = expression::refersToLocals(context.evalContext, tree);
            // A register belongs to the frame too, as GDB binds it: to a
            // function's frame, else to the frame's place on the return
            // stack; elsewhere it is read where the thread stands.
            const bool registers = readsFrameRegisters(tree.tree);
            // Nothing in the tree depends on a frame that can be recorded, so the choice stays
            // Fixed. Examples are sizeof g, or $pc when neither a function frame nor a place is
            // known.
            if (!locals && !(registers && (functionFrame || activePlace)))
              return std::pair{EvalFrame{expression::Fixed{}}, true};
            // Registers without locals and without a function frame: the test above let this
            // through only because activePlace is set, so it can be dereferenced. The address and
            // function fields hold fillers, and the place identifies the frame.
            if (!functionFrame && !locals)
              return std::pair{
                  EvalFrame{expression::FixedFrame{FrameInvocationDesc{
                      {}, {-1, file::dwarf::DIE_NoDIE{}}, context.thread.threadId, *activePlace}}},
                  true};
            // Locals need the function whose scope declares them, so a place on the return stack
            // is not enough.
            if (!functionFrame)
              return std::unexpected(std::string("not a valid function frame"));
            return std::pair{
                EvalFrame{expression::FixedFrame{FrameInvocationDesc{
                    *activeFrame->frameCFA, *activeFrame->frameFunction, context.thread.threadId}}},
                true};
          },
          [&](const expression::FrameAddr& request) -> FrameOutcome {
            const FullAddress cfa =
                context.dconf.createAddress(MemoryKind::Data, request.frameAddress, std::nullopt);
            const auto& frames = frameContext(context.thread);
            const Frame* match = nullptr;
            // Counts the frames at the address and keeps the first. The increment runs only after
            // the address has matched, and a count of two or more is refused below because the
            // address would not name one frame.
            int matches = 0;
            if (frames)
              for (const auto& [id, frame] : frames->_frames)
                if (frame.frameCFA && *frame.frameCFA == cfa && ++matches == 1)
                  match = &frame;
            // With exactly one match the pointer is set, so the function test after it can
            // dereference it.
            if (matches != 1 || !match->frameFunction)
              return std::unexpected(fmt::format("no frame at address 0x{:x} with a known function",
                                                 request.frameAddress));
            return std::pair{EvalFrame{expression::FixedFrame{FrameInvocationDesc{
                                 cfa, *match->frameFunction, context.thread.threadId}}},
                             true};
          },
          [](const expression::FixedFrame&) -> FrameOutcome {
            // FixedFrame is what this function produces; a caller that passes one as a choice has
            // broken the contract.
            common::internalError("varCreate: a frame invocation is no frame choice");
          },
      },
      static_cast<const EvalFrame::variant&>(choice));
}

} // namespace

std::optional<c::RecordLayout<DQT>> varRecordLayout(const target::DebuggerConfig& config,
                                                    const kernel::ProgramDebugInfo* debugInfo,
                                                    const DQT& type) {
  // Types cannot be resolved without debug information, so there is no layout; callers turn that
  // into a count of 0 or an error.
  if (!debugInfo)
    return std::nullopt;
  const expression::TypeSystem types =
      expression::typeSystem(config.targetTypeConfig(debugInfo), debugInfo);
  return kernel::recordLayout(types, *debugInfo, type);
}

// Number of children a value of the type would have, without making them. The limit on listing is
// not applied, so an int[200000] counts as 200000 here although its listing is refused.
std::int64_t varInfoNumChildrenType(const target::DebuggerConfig& config,
                                    const kernel::ProgramDebugInfo* debugInfo,
                                    const std::optional<DQT>& type) {
  if (!type)
    return 0;
  const auto part = c::typePart(*type);
  if (const auto* array = std::get_if<c::Array<expression::TypeAnnotation>>(&part)) {
    if (const auto* length = std::get_if<c::ArraySizeConst>(&array->size))
      return static_cast<std::int64_t>(length->elementCount);
    // Agrees with the listing, which makes one child for an array whose size is not constant.
    return 1;
  }
  if (!std::holds_alternative<c::Struct>(part) && !std::holds_alternative<c::Union>(part) &&
      !std::holds_alternative<c::Class>(part))
    return 0;
  const auto layout = varRecordLayout(config, debugInfo, *type);
  return layout ? static_cast<std::int64_t>(layout->topLayout.fdrMap.size()) : 0;
}

std::expected<std::int64_t, std::string>
varInfoNumChildren(const target::DebuggerConfig& config, const kernel::ProgramDebugInfo* debugInfo,
                   const std::string& name, const Variables& table) {
  const auto node = varLookup(name, table);
  if (!node)
    return std::unexpected(node.error());
  // Children already in the tree are counted as they are; the type is consulted just when there
  // are none.
  if (!node->successors.empty())
    return static_cast<std::int64_t>(node->successors.size());
  return varInfoNumChildrenType(config, debugInfo, asVariable(node->label)._varType);
}

std::expected<DQT, std::string> varInfoType(const std::string& name, const Variables& table) {
  const auto node = varLookup(name, table);
  if (!node)
    return std::unexpected(node.error());
  // The type is taken from the current value, not from the recorded _varType, so an object whose
  // last evaluation failed answers with that error.
  const auto& value = asVariable(node->label)._varValue;
  if (!value)
    return std::unexpected(value.error());
  return expression::valueType(value->first);
}

std::expected<CreatedVariable, std::string>
varCreate(const VarEvalContext& context, const std::optional<Frame>& activeFrame,
          const std::optional<FramePlace>& activePlace, common::Language language,
          const EvalFrame& choice, const std::optional<std::string>& name,
          const expression::ExpressionPtr<Reg>& parsed, const Variables& table) {
  // Checks run in a fixed order that decides which error is reported: typing first, then the name,
  // then the frame. A failed evaluation is no refusal.
  const auto typed = expression::buildTree(context.dconf, context.evalContext, *parsed);
  if (!typed)
    return std::unexpected(typed.error());
  // The made name uses the table's next number, so with nextVarNumber 3 it is var3. The empty
  // error and the floating frame are placeholders that are replaced below.
  Variable object{._varName = name.value_or("var" + std::to_string(table.nextVarNumber)),
                  ._varSuffix = std::nullopt,
                  ._varFrame = expression::Floating{},
                  ._varParsedExpr = parsed,
                  ._varExpr = nullptr,
                  ._varFrozen = false,
                  ._varUpdateRange = std::nullopt,
                  ._varFormat = kernel::interaction::Format::FormatNatural,
                  ._varChanged = false,
                  ._varTypeChanged = false,
                  ._varValue = std::unexpected(std::string()),
                  ._varType = std::nullopt,
                  ._varLanguage = language};
  // The first value is the active frame's, whatever frame the object is
  // tied to.
  const VarEvaluationInputs here{context.tview, context.core, context.evalContext, parsed,
                                 typed->tree};
  object._varValue = evaluateVarInputs(context, here, object._varFormat);
  // An object whose value could not be read has no type, and so reports 0 children.
  if (object._varValue)
    object._varType = expression::valueType(object._varValue->first);
  // A made name can collide with one given by hand. The refusal returns no table, so the number
  // does not advance and the next attempt meets the same name.
  if (table._varMap.contains(object._varName))
    return std::unexpected("variable already exists: " + object._varName);
  const auto frame = recordedFrame(context, activeFrame, activePlace, choice, *typed);
  if (!frame)
    return std::unexpected(frame.error());
  object._varFrame = frame->first;
  if (frame->second)
    object._varExpr = std::make_shared<const expression::TypedTree>(*typed);

  Variables created = table;
  // Names given by the caller do not consume a number.
  if (!name)
    ++created.nextVarNumber;
  // One past the largest node in use. If the object with the largest node was deleted, its node
  // number is given out again, unlike its name.
  const common::Node node = created._varTree.maxNode().value_or(-1) + 1;
  // The node must be in the tree before the edge from the root can refer to it.
  created._varTree.insertNode(node, object);
  created._varTree.insertEdge(rootNode, node, {});
  created._varMap.emplace(object._varName, node);
  // Counted before the object is moved into the result.
  const std::int64_t children =
      varInfoNumChildrenType(context.dconf, context.evalContext.debugInfo.get(), object._varType);
  return CreatedVariable{std::move(object), children, std::move(created)};
}

} // namespace vornale::debugger
