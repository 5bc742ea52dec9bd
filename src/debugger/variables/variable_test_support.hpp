#pragma once
// For the tests of variable objects: a session stopped on a real Nut core in
// a callee of a caller whose frame has its own registers and scope, the
// evaluation contexts of its threads, objects made by hand, and the text of
// an object's stored outcome.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/variables/variable.hpp"
#include "file/dwarf/die.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::variable_test {

using expression::DQT;
using expression::Variable;
using kernel::interaction::Format;
using translator::clang::IntegerKind;
using Reg = target::TargetRegister;
using Program = std::shared_ptr<const kernel::ProgramDebugInfo>;

inline DQT intType() { return expression::test::signedOf(32, IntegerKind::IntegerInt); }

inline target::Core coreWithA(std::uint64_t a) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = a;
  return target::nut::testing::coreOf(std::move(state));
}

inline expression::EvalContext<Reg> contextIn(Program program) {
  return expression::EvalContext<Reg>{{}, std::move(program), expression::globalContext()};
}

inline expression::TypedTree typed(std::string_view text, Program program) {
  auto tree = expression::buildTree(expression::test::nutTarget(), contextIn(std::move(program)),
                                    *expression::test::parsedText(text));
  EXPECT_TRUE(tree.has_value()) << text << ": " << tree.error();
  return *std::move(tree);
}

// The caller's frame of the session below, where g is visible.
inline const FullAddress callerLocation = target::nut::testing::codeAt(0x200);
inline const FullAddress callerCFA = target::nut::testing::dataAt(0x20);
inline const FullAddress calleeCFA = target::nut::testing::dataAt(0x10);
inline const FullAddress outerCFA = target::nut::testing::dataAt(0x30);

inline FrameFunction function(std::int64_t node) {
  return {node, file::dwarf::emptySubProgram<file::dwarf::RefDIE>()};
}

inline Location locationAt(FullAddress address) {
  Location location;
  location.locAdr = address;
  return location;
}

// A session stopped in a callee (frame 0, no program in its scope) of a
// caller (frame 1, whose scope sees the typed program's globals and whose
// registers come from a core of their own, register A 99), called from an
// outer frame 2, on thread 1; the command's thread stands in the callee.
struct Session {
  target::Core core = coreWithA(7);
  target::Core callerCore = coreWithA(99);
  Program program = expression::test::typedProgram();

  FrameContext frames() const {
    const frame::ViewFunction callerView = [caller = callerCore](const target::Core&) {
      return target::nut::targetViewNut(caller);
    };
    std::map<FrameId, Frame> all;
    all.emplace(FrameId{0},
                Frame{locationAt(target::nut::testing::codeAt(0x120)), target::nut::targetViewNut,
                      calleeCFA, std::nullopt, function(5)});
    all.emplace(FrameId{1}, Frame{locationAt(callerLocation), callerView, callerCFA, std::nullopt,
                                  function(3)});
    all.emplace(FrameId{2}, Frame{locationAt(target::nut::testing::codeAt(0x300)),
                                  target::nut::targetViewNut, outerCFA, std::nullopt, function(4)});
    return FrameContext{FrameId{0}, std::move(all)};
  }

  kernel::Thread thread(std::int64_t id, bool withFrames = true) const {
    kernel::Thread t;
    t.threadId = ThreadId{id};
    if (withFrames)
      t._frameContext = frames();
    return t;
  }

  VarEvalContext context(kernel::Thread thread, Program here = nullptr) const {
    return VarEvalContext{
        .dconf = expression::test::nutTarget(),
        .tview = target::nut::targetViewNut,
        .endian = translator::clang::Endian::LittleEndian,
        .newEvalContext =
            [program = program](const std::optional<Location>& at) {
              return contextIn(at && at->locAdr == callerLocation ? program : nullptr);
            },
        .evalContext = contextIn(std::move(here)),
        .thread = std::move(thread),
        .core = core,
        .variableDisplay = expression::test::nutDisplay(),
    };
  }
  VarEvalContext inCallee(Program here = nullptr) const {
    return context(thread(1), std::move(here));
  }
};

inline FrameInvocationDesc callerInvocation(std::int64_t thread = 1) {
  return FrameInvocationDesc{callerCFA, function(3), ThreadId{thread}};
}

inline Variable object(std::string_view text, expression::EvalFrame frame,
                       std::optional<expression::TypedTree> tree = std::nullopt) {
  return Variable{._varName = "var1",
                  ._varSuffix = std::nullopt,
                  ._varFrame = std::move(frame),
                  ._varParsedExpr = expression::test::parsedText(text),
                  ._varExpr = tree ? std::make_shared<const expression::TypedTree>(*std::move(tree))
                                   : nullptr,
                  ._varFrozen = false,
                  ._varUpdateRange = std::nullopt,
                  ._varFormat = Format::FormatNatural,
                  ._varChanged = false,
                  ._varTypeChanged = false,
                  ._varValue = std::unexpected(std::string("unknown")),
                  ._varType = std::nullopt,
                  ._varLanguage = common::Language::C};
}

// The text of the stored outcome, or of the refusal.
inline std::string outcomeText(const std::expected<StoredVariable, std::string>& stored) {
  if (!stored)
    return "refused: " + stored.error();
  const auto& outcome = stored->first._varValue;
  if (!outcome)
    return outcome.error();
  return expression::showIndentedMultiline(common::options::Interpreter::Console, false,
                                           outcome->second);
}

} // namespace vornale::debugger::variable_test
