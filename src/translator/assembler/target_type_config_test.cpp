#include "translator/assembler/target_type_config.hpp"

#include "object/nut/options.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace vornale::translator::assembler {
namespace assembler_type_config_test {

using clang::IntegerKind;
using common::BitSize;
using common::options::Qualifier;
using compiler::NoAnnotation;
using compiler::QualType;
using compiler::Signed;
using compiler::Unsigned;
using translator::target::nut::NutOptions;

// An annotation that tells the configuration's own types apart.
struct Mark {
  int id = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};
using MarkedType = compiler::XQualType<Mark>;

NutOptions withDoubleSize(std::int64_t bits) {
  NutOptions options;
  options._optDoubleSize = BitSize{bits};
  return options;
}

template <typename A> void expectAssemblerConfig(const A& annotation) {
  const auto config = assemblerTargetTypeConfig(NutOptions{}, annotation);
  EXPECT_EQ(config.defaultMemory, Qualifier::Plain);
  EXPECT_EQ(config.defaultPointerMemory.get(), Qualifier::Plain);
  EXPECT_EQ(config.defaultFunction, Qualifier::PlainFunction);

  const auto& intPart = std::get<Signed>(config.int_);
  EXPECT_EQ(intPart.size, BitSize{32});
  EXPECT_EQ(intPart.kind, IntegerKind::IntegerInt);
  EXPECT_EQ(common::show(config.intType), "int");

  const auto& sizeT = std::get<Unsigned>(config.size_t_.get().rawTypePart);
  EXPECT_EQ(sizeT.size, BitSize{32});
  EXPECT_EQ(sizeT.kind, IntegerKind::IntegerUInt);
  EXPECT_EQ(common::show(config.size_t_.get()), "size_t");
  for (const auto* type : {&config.ptrdiff_t_.get(), &config.intptr_t_}) {
    const auto& part = std::get<Signed>(type->rawTypePart);
    EXPECT_EQ(part.size, BitSize{32});
    EXPECT_EQ(part.kind, IntegerKind::IntegerInt);
  }
  EXPECT_EQ(common::show(config.ptrdiff_t_.get()), "ptrdiff_t");
  EXPECT_EQ(common::show(config.intptr_t_), "intptr_t");

  EXPECT_EQ(common::show(config.stringType), "char*");
  EXPECT_EQ(common::show(config.voidFunType), "void (*)()");
  EXPECT_EQ(config.boolSize, BitSize{8});
  EXPECT_EQ(config.defaultPointerSize.get(), BitSize{32});
  EXPECT_EQ(config.usedAddressSpaceAttributes,
            (compiler::QualifierSet{Qualifier::Plain, Qualifier::PlainFunction}));
  EXPECT_TRUE(config.blockedAttributes.empty());
  EXPECT_TRUE(config.hideForCodeToData.empty());
  EXPECT_TRUE(config.bitCompatibleQualifiers(Qualifier::Near, Qualifier::FarFunction));

  const auto pointerToInt =
      compiler::unqualAnn(compiler::XType<A>{compiler::Pointer<A>{config.intType}}, annotation);
  EXPECT_EQ(common::show(config.indexType(pointerToInt)), "long");
  EXPECT_TRUE(
      std::holds_alternative<compiler::Void>(config.indexTypeFunction(pointerToInt).rawTypePart));
  compiler::type_test::expectInternalError(
      [&] { config.functionQualifierToDataQualifier(Qualifier::PlainFunction); },
      "internal error: functionQualifierToDataQualifier: PlainFunction matches 0 data memories, "
      "not one");
}

TEST(AssemblerTargetTypeConfig, OneThirtyTwoBitDataAndCodeMemory) {
  expectAssemblerConfig(NoAnnotation{});
  expectAssemblerConfig(Mark{3});
}

TEST(AssemblerTargetTypeConfig, EveryBuiltTypeCarriesTheAnnotation) {
  const Mark mark{7};
  const auto config = assemblerTargetTypeConfig(NutOptions{}, mark);
  for (const MarkedType* type :
       {&config.intType, &config.stringType, &config.voidFunType, &config.size_t_.get(),
        &config.ptrdiff_t_.get(), &config.intptr_t_})
    EXPECT_EQ(type->rawAnnotation.id, 7) << common::show(*type);
  const auto& pointee = *std::get<compiler::Pointer<Mark>>(config.stringType.rawTypePart).pointee;
  EXPECT_EQ(pointee.rawAnnotation.id, 7);
  const auto pointer =
      compiler::unqualAnn(compiler::XType<Mark>{compiler::Pointer<Mark>{config.intType}}, Mark{1});
  EXPECT_EQ(config.indexType(pointer).rawAnnotation.id, 7);
}

TEST(AssemblerTargetTypeConfig, FloatingWidthsFollowTheOptions) {
  for (const std::int64_t bits : {32, 64}) {
    const auto config = assemblerTargetTypeConfig(withDoubleSize(bits), NoAnnotation{});
    EXPECT_EQ(config.doubleSize, BitSize{bits});
    EXPECT_EQ(config.longDoubleSize, BitSize{64});
    // The basic type sizes keep their own double widths.
    EXPECT_EQ(config.typeConfiguration.doubleSize, BitSize{64});
    EXPECT_EQ(config.typeConfiguration.longDoubleSize, BitSize{64});
  }
}

} // namespace assembler_type_config_test
} // namespace vornale::translator::assembler
