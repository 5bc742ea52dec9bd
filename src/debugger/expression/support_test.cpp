/*
 * Checks both operations of a type lookup against types built by hand and types read from a test
 * program's entries. A helper asks for the bits and then the bytes of a type while capturing
 * diagnostics, so one comparison covers sizes and warnings. Further tests cover entries that must
 * throw, the caching of the size of int, and the type builders.
 */
#include "debugger/expression/support.hpp"

#include "common/diagnostic_sink.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "file/dwarf/die.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/target_type_config.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace support_test {
namespace {

namespace c = translator::compiler;
using common::BitSize;
using common::options::Qualifier;
using file::dwarf::RefDIE;
using translator::clang::IntegerKind;
using Program = std::shared_ptr<const kernel::ProgramDebugInfo>;
using namespace test;

TargetTypeConfig assemblerConfig() {
  return translator::assembler::assemblerTargetTypeConfig(
      translator::target::nut::defaultOptionsNut(), TypeAnnotation{InternalQT{}});
}

// The resolver captures the program by shared pointer, so it stays valid inside the lookup after
// the caller's pointer is gone. A null program goes with types made by hand.
TypeLookup lookupFor(const TargetTypeConfig& config, const Program& program) {
  return newTypeLookup(
      config, typeSystem(config, program.get()), program,
      [program](const RefDIE& ref) { return kernel::safeLookupDIE(program.get(), ref); });
}

// The integer kind stays the same for every width, since the lookup reads just the bit size.
DQT signedOf(std::int64_t bits) {
  return mkdqt(c::Signed{BitSize{bits}, IntegerKind::IntegerInt, std::nullopt});
}

// Replaces the qualifiers of the type rather than adding to them.
DQT qualified(c::QualifierSet qualifiers, DQT type) {
  type.rawQualifiers = std::move(qualifiers);
  return type;
}

DQT alias(std::string name, DQT type) {
  return mkdqt(c::Typedef<TypeAnnotation>{std::move(name), std::move(type)});
}

// Its elements come to 3 * 32 = 96 bits, but the lookup does not work out array sizes, so the
// fallback is expected.
DQT intArray() {
  return mkdqt(c::Array<TypeAnnotation>{c::ArraySizeConst{3}, c::ArraySizeModifier::ArrayNormal,
                                        signedOf(32)});
}

// Has a tag but no entry, so nothing tells its size.
DQT pairStruct() { return mkdqt(c::Struct{c::Tag{c::TagIdent{1}, "pair"}}); }

DQT enumeration() { return mkdqt(c::Enum<TypeAnnotation>{c::Tag{c::TagIdent{2}, "e"}, {}, {}}); }

struct Sizes {
  std::int64_t bits;
  std::uint64_t bytes;
  std::vector<std::string> warnings;
  friend bool operator==(const Sizes&, const Sizes&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints both sizes and the warnings when a
// comparison fails.
void PrintTo(const Sizes& s, std::ostream* out) {
  *out << s.bits << "/" << s.bytes;
  for (const auto& line : s.warnings)
    *out << " \"" << line << "\"";
}

// The two sizes of the type and the diagnostics the lookup reported.
Sizes sizesOf(const TypeLookup& lookup, const DQT& type) {
  std::vector<std::string> warnings;
  // Captures reports for the length of this function. A fallback type warns twice, since the byte
  // size is asked for separately and goes through the bit size again.
  const common::ScopedDiagnosticSink sink(
      [&](std::string_view line) { warnings.emplace_back(line); });
  const std::int64_t bits = lookup.typeSize(type);
  const std::uint64_t bytes = lookup.sizeOf(type);
  return {bits, bytes, std::move(warnings)};
}

TEST(TypeLookup, SizesFromTheTypeModelTheTargetAndTheEntries) {
  const Program program = programWithTypes();
  const TypeLookup plain = lookupFor(assemblerConfig(), nullptr);
  // The table below refers to these lookups by reference, so they are named objects that outlive
  // it.
  const TypeLookup withProgram = lookupFor(assemblerConfig(), program);
  // Near, the default memory, has 16-bit pointers; bool has 16 bits and int 16.
  const TypeLookup nearFar16 = lookupFor(nearFarTypeConfig(c::typeConfig16), nullptr);
  const TypeLookup nearFar16WithProgram = lookupFor(nearFarTypeConfig(c::typeConfig16), program);
  kernel::ProgramDebugInfo noTypes;
  // The map must be set, even if empty, because the lookup dereferences it for any program that is
  // not null.
  noTypes._typeMap = std::make_shared<const kernel::TypeMap>();
  const TypeLookup nearFar16NoTypes =
      lookupFor(nearFarTypeConfig(c::typeConfig16),
                std::make_shared<const kernel::ProgramDebugInfo>(noTypes));
  const auto entry = [&](ProgramTypeNode node) {
    return kernel::dqtFromRef(*program, RefDIE{node});
  };
  // Several rows are pairs that differ in one condition. Twelve bits give 1 byte when divided (12
  // / 8) but 2 bytes when the entry states them. On the same target, `_Bool` has 16 bits from the
  // configuration and 8 when the program defines its own. The Far qualifier turns a 16-bit pointer
  // into one of 32 bits.
  const struct {
    const char* what;
    const TypeLookup& lookup;
    DQT type;
    Sizes sizes;
  } cases[] = {
      {"void", plain, voidType(), {0, 0, {}}},
      {"16-bit integer", plain, signedOf(16), {16, 2, {}}},
      {"12-bit integer", plain, signedOf(12), {12, 1, {}}},
      {"struct of 6 bytes", withProgram, entry(sixNode), {48, 6, {}}},
      {"12 bits in 2 bytes", withProgram, entry(oddNode), {12, 2, {}}},
      {"enumeration, 32-bit int", plain, enumeration(), {32, 4, {}}},
      {"enumeration, 16-bit int", nearFar16, enumeration(), {16, 2, {}}},
      {"bool without program", nearFar16, mkdqt(c::Bool{}), {16, 2, {}}},
      {"bool of a program without _Bool", nearFar16NoTypes, mkdqt(c::Bool{}), {16, 2, {}}},
      {"bool of the program's _Bool", nearFar16WithProgram, mkdqt(c::Bool{}), {8, 1, {}}},
      {"typedef of const int",
       plain,
       alias("cint", qualified({Qualifier::Const}, signedOf(32))),
       {32, 4, {}}},
      {"program's typedef of const int", withProgram, entry(cintNode), {32, 4, {}}},
      {"pointer into Near", nearFar16, pdqt(signedOf(16)), {16, 2, {}}},
      {"pointer into Far", nearFar16, qualified({Qualifier::Far}, pdqt(signedOf(16))), {32, 4, {}}},
      {"pointer of the assembler", plain, voidPointer<DQT>(), {32, 4, {}}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(sizesOf(k.lookup, k.type), k.sizes) << k.what;
}

// Tells the two warnings apart: one names the tag of an entry without sizes, the other shows the
// type that the model cannot size.
TEST(TypeLookup, UnknownSizesAre32BitsAfterAWarning) {
  const Program program = programWithTypes();
  const TypeLookup withProgram = lookupFor(assemblerConfig(), program);
  const TypeLookup nearFar = lookupFor(nearFarTypeConfig(c::typeConfig32), nullptr);
  const auto undetermined = [](const std::string& text) {
    return "typeSize could not determine size of : " + text + " falling back to size 32";
  };
  const std::string noEntrySizes =
      "typeSize could not look up: DW_TAG_structure_type falling back to size 32";
  // The typedef case expects `vec`, not `int[3]`: the warning shows the type asked for, although
  // its size was sought through the alias. The `__huge` pointer fails because the configuration
  // has no memory for that qualifier.
  const struct {
    const char* what;
    const TypeLookup& lookup;
    DQT type;
    std::string warning;
  } cases[] = {
      {"declared struct", withProgram, kernel::dqtFromRef(*program, RefDIE{opaqueNode}),
       noEntrySizes},
      {"array", nearFar, intArray(), undetermined("int[3]")},
      {"struct", nearFar, pairStruct(), undetermined("struct pair")},
      {"const struct", nearFar, qualified({Qualifier::Const}, pairStruct()),
       undetermined("struct pair const")},
      {"typedef of an array", nearFar, alias("vec", intArray()), undetermined("vec")},
      {"pointer into no memory", nearFar, qualified({Qualifier::Huge}, pdqt(signedOf(32))),
       undetermined("int* __huge")},
  };
  // The same warning is expected twice, once for the bits and once for the bytes.
  for (const auto& k : cases)
    EXPECT_EQ(sizesOf(k.lookup, k.type), (Sizes{32, 4, {k.warning, k.warning}})) << k.what;
}

TEST(TypeLookup, EntriesWithoutUsableSizesAreBadDebugInformation) {
  const TypeLookup lookup = lookupFor(assemblerConfig(), nullptr);
  const auto fromEntry = [](file::dwarf::XDIE<RefDIE> die) {
    // The type part is void, which would give size 0, so a throw shows that the entry takes
    // precedence over the type part.
    return DQT({{}, c::Void{}, HasDIE{RefDIE{99}, std::move(die)}});
  };
  file::dwarf::DIE_Record<RefDIE> huge{};
  // 2^62 bytes would be 2^65 bits, beyond a signed 64-bit count.
  huge._record_byte_size = std::uint64_t{1} << 62;
  const struct {
    DQT type;
    std::string text;
  } cases[] = {
      {fromEntry(file::dwarf::DIE_SubroutineType<RefDIE>{}),
       "sizeProperties does not handle: DW_TAG_subroutine_type"},
      {fromEntry(huge), "bad DWARF: type size out of range"},
  };
  for (const auto& k : cases) {
    // Either operation must throw, as both read the entry through the same check.
    for (const bool inBytes : {false, true}) {
      try {
        // The operations return different integer types; casting to void gives both branches one
        // type and discards the result.
        inBytes ? static_cast<void>(lookup.sizeOf(k.type))
                : static_cast<void>(lookup.typeSize(k.type));
        // Reached when nothing was thrown. It records a failure without leaving the loop, so the
        // remaining cases still run.
        ADD_FAILURE() << k.text;
      } catch (const kernel::BadDebugInfo& e) {
        EXPECT_EQ(std::string(e.what()), k.text);
      }
    }
  }
}

TEST(TypeLookup, ComputesTheSizeOfIntOnceForAllCopies) {
  const Program program = programWithTypes();
  const TargetTypeConfig config = assemblerConfig();
  TypeSystem types = typeSystem(config, program.get());
  // int as the program's typedef of const int: each computation of its size
  // resolves the const entry and then int.
  types.int_ = kernel::dqtFromRef(*program, RefDIE{cintNode});
  // The counter is shared because the resolver is copied into the lookup, and the copies must
  // count in one place.
  const auto resolved = std::make_shared<int>(0);
  const TypeLookup lookup =
      newTypeLookup(config, types, program, [program, resolved](const RefDIE& ref) {
        ++*resolved;
        return kernel::safeLookupDIE(program.get(), ref);
      });
  // Building the lookup resolves no entry; the work waits for the first size that needs int.
  EXPECT_EQ(*resolved, 0);
  EXPECT_EQ(lookup.typeSize(enumeration()), 32);
  // One resolution for the const entry and one for int.
  EXPECT_EQ(*resolved, 2);
  const TypeLookup copy = lookup;
  EXPECT_EQ(copy.sizeOf(enumeration()), 4U);
  EXPECT_EQ(lookup.typeSize(enumeration()), 32);
  // Neither the copy nor the byte size, which goes through the bit size, computes int again;
  // otherwise the count would have grown to 4 or more.
  EXPECT_EQ(*resolved, 2);
}

TEST(DebuggerMadeTypes, AreUnqualifiedAndInternal) {
  const DQT i = mkdqt(c::Signed{BitSize{16}, IntegerKind::IntegerShort, std::nullopt});
  EXPECT_TRUE(i.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(i.rawAnnotation));
  // The const belongs to the pointee and must not move to the pointer, so the text reads `short
  // const*` while the pointer's own qualifiers stay empty.
  const DQT p = pdqt(qualified({Qualifier::Const}, i));
  EXPECT_TRUE(p.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(p.rawAnnotation));
  EXPECT_EQ(common::show(p), "short const*");
}

} // namespace
} // namespace support_test
} // namespace vornale::debugger::expression
