// The debug-information queries on assembled objects: the first source
// position to show, the instruction attribute of a conditional jump, and the
// type map's answer for the name of a compile unit.

#include "debug_info_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_queries.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <variant>

namespace vornale::e2e {
namespace debug_info_queries_test {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

TEST(DebugInfoQueries, AnObjectWithoutMainStartsAtItsOnlyFile) {
  const ScratchDirectory dir("vornale-debug-queries-");
  dir.write("t.s", "\tnop\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const auto loaded = objectDebugInfo((dir / "t.o").string());
  ASSERT_TRUE(loaded) << loaded.error();
  const auto& info = **loaded;

  const auto start = debugger::kernel::initialSourceFile(info);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->posFile._sourceFilename, "t.s");
  EXPECT_EQ(start->posLine, 1);
  EXPECT_EQ(start->posCol, 1);

  // The unit's name is a key of the type map; a unit makes no type.
  ::testing::internal::CaptureStderr();
  const auto unitType = debugger::kernel::typeByName(info, "t.s");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "unexpected DWARF DIE type: DW_TAG_compile_unit\n");
  ASSERT_TRUE(unitType);
  EXPECT_TRUE(std::holds_alternative<translator::compiler::Void>(unitType->rawTypePart));
}

TEST(DebugInfoQueries, TheDemosLoopJumpsConditionally) {
  const ScratchDirectory dir("vornale-debug-queries-");
  const auto object = assembleDemo(dir);
  ASSERT_TRUE(object) << object.error();
  const auto loaded = objectDebugInfo(*object);
  ASSERT_TRUE(loaded) << loaded.error();
  // 0x1a: gonc loop.
  EXPECT_EQ(debugger::kernel::iAttr(**loaded, code(0x1a)), translator::IAttr::IA_Cond);
}

} // namespace
} // namespace debug_info_queries_test
} // namespace vornale::e2e
