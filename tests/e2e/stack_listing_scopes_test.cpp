// The variable listings of a frame whose location lies in nested lexical
// blocks: the program's debug information (written by the DWARF writer and
// loaded again) is handed to the kernel's state by a handler of the test,
// with its scopes at the frames' locations fixed by the test; and the same
// listings of a linked program loaded by the kernel, whose blocks' code
// ranges give the scopes.

#include "command_executor_session.hpp"
#include "debug_object_link.hpp"

#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/die_graph_test_support.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stack_listing_scopes_test {
namespace {

namespace dwarf = file::dwarf;
namespace kernel = debugger::kernel;
namespace expression = debugger::expression;
using namespace debugger::kernel::interaction;
using dwarf::RefDIE;
using dwarf::VariableKind;

dwarf::XDIE<RefDIE> variable(VariableKind kind, std::string name, bool typed = true) {
  dwarf::XDIE<RefDIE> entry = dwarf::emptyVariable<RefDIE>();
  auto& fields = std::get<dwarf::DIE_Variable<RefDIE>>(entry);
  fields._variable_kind = kind;
  fields._variable_name = std::move(name);
  if (typed)
    fields._variable_type = RefDIE{expression::test::intNode};
  return entry;
}

expression::DIEContext scopeOf(std::int64_t node, dwarf::XDIE<RefDIE> entry,
                               const std::vector<dwarf::XDIE<RefDIE>>& offered) {
  expression::DIEContext scope{RefDIE{node}, std::move(entry), {}};
  std::int64_t child = node * 10;
  for (const auto& object : offered)
    scope.visible.emplace_back(RefDIE{child++}, object);
  return scope;
}

// The inner block: x (hiding the outer x) and the parameter p without a type
// reference. The outer block: x, y, the parameter q and the constant k. The
// subprogram: f and the parameter g. The unit: u.
expression::ScopeContext nestedBlocks(const debugger::Location& at) {
  const auto block = dwarf::emptyLexicalBlock<RefDIE>();
  return {
      {scopeOf(4, block,
               {variable(VariableKind::VariableKind, "x"),
                variable(VariableKind::FormalParameterKind, "p", false)}),
       scopeOf(3, block,
               {variable(VariableKind::VariableKind, "x"),
                variable(VariableKind::VariableKind, "y"),
                variable(VariableKind::FormalParameterKind, "q"),
                variable(VariableKind::ConstantKind, "k", false)}),
       scopeOf(2, dwarf::emptySubProgram<RefDIE>(),
               {variable(VariableKind::VariableKind, "f"),
                variable(VariableKind::FormalParameterKind, "g")}),
       scopeOf(1, dwarf::emptyCompileUnit<RefDIE>(), {variable(VariableKind::VariableKind, "u")}),
       expression::GlobalContext{}},
      at};
}

std::string nameOf(const DebugInfoEntry& entry) {
  return *std::get<dwarf::DIE_Variable<RefDIE>>(entry)._variable_name;
}

// "name:type" (or "name:-") per typed entry; "name=value" or "name!"
// with a failure per value entry.
std::string describe(const Response& answer) {
  std::string text;
  const auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    return "Error " + error->message;
  if (const auto* typed = std::get_if<RespVariables>(&answer.response)) {
    for (const auto& [type, entry] : typed->variables)
      add(nameOf(entry) + (type ? ":int" : ":-"));
    return std::string(variablesKindText(typed->kind)) + " [" + text + "]";
  }
  if (const auto* values = std::get_if<RespVariableValues>(&answer.response)) {
    for (const auto& [entry, value] : values->variables)
      add(nameOf(entry) + (value ? "=" : "!") + (values->varTypeDIE(entry) ? ":int" : ":-"));
    return std::string(variablesKindText(values->kind)) + " [" + text + "]";
  }
  if (const auto* frames = std::get_if<RespFrameVariables>(&answer.response)) {
    for (const auto& [level, typed] : frames->frames) {
      std::string names;
      for (const auto& [type, entry] : typed)
        names += (names.empty() ? "" : " ") + nameOf(entry);
      add(std::to_string(level.value()) + ":" + names);
    }
    return "frames " + std::string(variablesKindText(frames->kind)) + " [" + text + "]";
  }
  if (const auto* stack = std::get_if<RespStackFrames>(&answer.response)) {
    for (const auto& [level, listed] : stack->frames) {
      std::string names;
      for (const auto& [entry, value] : std::get<1>(listed))
        names += (names.empty() ? "" : " ") + nameOf(entry);
      add(std::to_string(level.value()) + ":" + names);
    }
    return "stack [" + text + "]";
  }
  return "answer " + std::to_string(answer.index());
}

class StackListingScopes : public CommandExecutor {
protected:
  void SetUp() override {
    // `EnablePrettyPrinting` loads the test's debug information into the
    // kernel's state.
    extraHandlers_ = [](kernel::DispatchTable& table) {
      kernel::setHandler<EnablePrettyPrinting>(table, [](const kernel::CommandRun& run,
                                                         const EnablePrettyPrinting&,
                                                         kernel::KernelState& state) {
        auto info =
            std::make_shared<kernel::ProgramDebugInfo>(*expression::test::programWithTypes());
        info->_scopeContext = [](const kernel::EntryPredicate&, const debugger::Location& at) {
          return nestedBlocks(at);
        };
        state = kernel::withField<&kernel::KernelState::_debugInfo>(
            std::move(state), std::shared_ptr<const kernel::ProgramDebugInfo>(info));
        run.answers.sendAnswer(RespDone{});
      });
    };
    start(true, false);
    addProgram({onCore(threeFrames())});
    ASSERT_EQ(describe(answerOf(EnablePrettyPrinting{})), "answer 19");
  }

  std::string variables(bool withArguments, PrintValues values, bool skip = false) {
    return describe(answerOf(
        StackListVariables{IncludeArguments{withArguments}, values, SkipUnavailable{skip}}));
  }
};

TEST_F(StackListingScopes, LocalsAndVariablesOfTheBlocksInnermostFirst) {
  EXPECT_EQ(variables(false, PrintValues::NoValues), "locals [x:int,y:int]");
  // The parameter p has no type reference: no typed entry.
  EXPECT_EQ(variables(true, PrintValues::NoValues), "variables [x:int,y:int,q:int]");
  EXPECT_EQ(variables(true, PrintValues::NoValues, true), "variables [x:int,y:int,q:int]");
}

TEST_F(StackListingScopes, AVariableWithoutValueCarriesItsFailureOrIsSkipped) {
  // The evaluator reads no variable yet: every value is a failure text.
  EXPECT_EQ(variables(true, PrintValues::AllValues), "variables [x!:int,p!:-,y!:int,q!:int]");
  EXPECT_EQ(variables(false, PrintValues::SimpleValues), "locals [x!:int,y!:int]");
  EXPECT_EQ(variables(true, PrintValues::AllValues, true), "variables []");
}

TEST_F(StackListingScopes, ArgumentsPerFrameAndFullBacktraces) {
  EXPECT_EQ(describe(answerOf(StackListArguments{PrintValues::NoValues, {}, FrameRange{0, 1}})),
            "frames stack-args [0:q,1:q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{true}, FrameRange{0, 0}})), "stack [0:x p y q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{false}, std::nullopt})), "stack []");
}

// --- A linked program with the same blocks ------------------------------------------

dwarf::XDIE<RefDIE> variableOf(VariableKind kind, std::string name,
                               std::optional<common::Node> type) {
  dwarf::XDIE<RefDIE> entry = dwarf::emptyVariable<RefDIE>();
  auto& fields = std::get<dwarf::DIE_Variable<RefDIE>>(entry);
  fields._variable_kind = kind;
  fields._variable_name = std::move(name);
  if (type)
    fields._variable_type = RefDIE{*type};
  return entry;
}

dwarf::XDIE<RefDIE> blockOf(std::int64_t rangeList) {
  dwarf::DIE_LexicalBlock<RefDIE> block{};
  block._lexical_block_ranges = dwarf::RangeListIndex{rangeList};
  return block;
}

// .debug_addr: one table (its entries from offset 8 on) holding the code
// address 0x100, where the frames of the fixture stand.
constexpr std::uint64_t addressBase = 8;
// .debug_rnglists: one table (its offsets from offset 12 on) of two lists
// from that base address: 0x100-0x110 for the outer block, 0x100-0x108 for
// the inner.
constexpr std::uint64_t rangeListBase = 12;

std::string bigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string addressTable() {
  return bigEndian(8, 4) + bigEndian(5, 2) + '\x04' + '\x00' + bigEndian(0x100, 4);
}

std::string rangeLists() {
  // base_addressx 0, offset_pair 0 to the end, end_of_list.
  const auto list = [](char end) {
    return std::string{'\x01', '\x00', '\x04', '\x00', end, '\x00'};
  };
  const std::string lists = list('\x10') + list('\x08');
  const std::string afterLength = bigEndian(5, 2) + '\x04' + '\x00' + bigEndian(2, 4) +
                                  bigEndian(8, 4) + bigEndian(8 + 6, 4) + lists;
  return bigEndian(afterLength.size(), 4) + afterLength;
}

// The unit u; the subprogram with f and the parameter g; its block with x,
// y, the parameter q and the constant k (no type); inside that a block with
// x (hiding the outer x) and the parameter p (no type).
dwarf::DIEGraph nestedBlockUnit() {
  dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_name = "scopes.c";
  unit._cu_language = dwarf::languageDwarf(common::Language::C);
  unit._cu_addr_base = addressBase;
  unit._cu_rnglists_base = rangeListBase;
  debugger::kernel::test::DIEGraphBuilder b{std::move(unit)};
  dwarf::DIE_BaseType intType{};
  intType._type_name = "int";
  intType._type_encoding = dwarf::TypeEncoding(dwarf::TypeEncoding::Name::DW_ATE_signed);
  intType._type_byte_size = 4;
  const common::Node type = b.add(0, intType);
  b.add(0, variableOf(VariableKind::VariableKind, "u", type));
  dwarf::DIE_SubProgram<RefDIE> subprogram{};
  subprogram._sub_program_name = "fn";
  const common::Node function = b.add(0, subprogram);
  b.add(function, variableOf(VariableKind::VariableKind, "f", type));
  b.add(function, variableOf(VariableKind::FormalParameterKind, "g", type));
  const common::Node outer = b.add(function, blockOf(0));
  b.add(outer, variableOf(VariableKind::VariableKind, "x", type));
  b.add(outer, variableOf(VariableKind::VariableKind, "y", type));
  b.add(outer, variableOf(VariableKind::FormalParameterKind, "q", type));
  b.add(outer, variableOf(VariableKind::ConstantKind, "k", std::nullopt));
  const common::Node inner = b.add(outer, blockOf(1));
  b.add(inner, variableOf(VariableKind::VariableKind, "x", type));
  b.add(inner, variableOf(VariableKind::FormalParameterKind, "p", std::nullopt));
  return b.graph();
}

const char* const startOnly = R"(
        .public START
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
)";

class LoadedStackListingScopes : public CommandExecutor {
protected:
  void SetUp() override {
    linkWithDebugObject(
        program_, startOnly,
        debugInformationObject(nestedBlockUnit(), {{".debug_addr", addressTable()},
                                                   {".debug_rnglists", rangeLists()}}));
    start(true, false);
    // Loaded before the thread stops with its kept frames: a load at a stop
    // unwinds the stack anew by the program it loads.
    ASSERT_EQ(run(ExecFile{true, (program_ / "prog.elf").string()}),
              std::vector<std::string>{"Done"});
    addProgram({onCore(threeFrames())});
  }

  std::string variables(bool withArguments, PrintValues values, bool skip = false) {
    return describe(answerOf(
        StackListVariables{IncludeArguments{withArguments}, values, SkipUnavailable{skip}}));
  }

  ScratchDirectory program_{"vornale-scopes-"};
};

TEST_F(LoadedStackListingScopes, TheBlocksAtTheFrameGiveTheListings) {
  EXPECT_EQ(variables(false, PrintValues::NoValues), "locals [x:int,y:int]");
  EXPECT_EQ(variables(true, PrintValues::NoValues), "variables [x:int,y:int,q:int]");
  EXPECT_EQ(variables(true, PrintValues::AllValues), "variables [x!:int,p!:-,y!:int,q!:int]");
  EXPECT_EQ(variables(true, PrintValues::AllValues, true), "variables []");
  EXPECT_EQ(describe(answerOf(StackListArguments{PrintValues::NoValues, {}, FrameRange{0, 1}})),
            "frames stack-args [0:q,1:q]");
  EXPECT_EQ(describe(answerOf(StackListArguments{PrintValues::NoValues, {}, FrameRange{1, 100}})),
            "frames stack-args [1:q,2:q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{true}, FrameRange{0, 0}})), "stack [0:x p y q]");
  EXPECT_EQ(describe(answerOf(StackListFrames{Full{false}, std::nullopt})), "stack []");
}

} // namespace
} // namespace stack_listing_scopes_test
} // namespace vornale::e2e
