/*
 * Checks the macro names, their order and the argument vector, mostly by running cOptions with an
 * action that records what it receives. Where the argument vector does not matter, settingsFor or
 * macroSettings feeds macroList directly. Whole expected vectors are written in macroList order
 * and passed through reversed, so they read in the order in which the macros are pushed.
 */
#include "translator/clang/clang_wrapper/support.hpp"

#include "common/exception.hpp"
#include "common/options.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vornale::translator::clang::clang_wrapper {
namespace {

using common::options::CodeModel;
using common::options::DataModel;
using common::options::Qualifier;
using common::options::Target;
using target::nut::CPU;
using target::nut::defaultOptionsNut;
using target::nut::toolsNut;
using Texts = std::vector<std::string>;

// An extension-flag type with names that show the word form.
enum class TestFlag : std::uint8_t { FooBar, ABC, Z80Ext };

} // namespace
} // namespace vornale::translator::clang::clang_wrapper

// The specialisation has to be declared in a namespace enclosing vornale::common, here the global
// one, and before the first use that would instantiate EnumInfo for TestFlag.
template <> struct vornale::common::EnumInfo<vornale::translator::clang::clang_wrapper::TestFlag> {
  static constexpr std::string_view typeName = "TestFlag";
  static constexpr std::array<std::string_view, 3> names = {"FooBar", "ABC", "Z80Ext"};
};

namespace vornale::translator::clang::clang_wrapper {
namespace {

// These values follow common::version, so a change of its major or minor number must be made here
// too. The closing empty string is the separator that macroList puts after the pairs.
const Texts versionPairs = {"__VORNALE_VERSION_MAJOR__", "5", "__VORNALE_VERSION_MINOR__", "16",
                            ""};

Texts plus(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Texts reversed(Texts t) {
  std::reverse(t.begin(), t.end());
  return t;
}

// What cOptions hands the library action.
struct Captured {
  Texts arguments;
  Texts macros;
  std::string path;
};

template <typename Core>
Captured run(const common::options::Options<Core>& o, const common::ToolArch& tool,
             Texts extraMacros, Texts extraArguments, std::optional<CodeModel> code = std::nullopt,
             std::optional<DataModel> data = std::nullopt,
             const std::set<std::int64_t>& extensions = noExtensions) {
  // The flag type matters only when the set has members, because macroSettings converts their
  // ordinals through it; the default set is empty, so no conversion happens.
  return cOptions<common::NoExtensions>(
      o, code, data,
      [](const Texts& arguments, const Texts& macros, const std::string& path) {
        // Copies are taken because the vectors behind these references are locals of cOptions and
        // are gone once it returns.
        return Captured{arguments, macros, path};
      },
      tool, extensions, std::move(extraMacros), "src/prog.s", extraArguments);
}

TEST(VendorDefine, AddsThePrefixAndTurnsDashesIntoUnderscores) {
  EXPECT_EQ(vendorDefine("TARGET_Nut"), "__VORNALE_TARGET_Nut__");
  EXPECT_EQ(vendorDefine("RAM-USE"), "__VORNALE_RAM_USE__");
  // With empty text the prefix's trailing underscore meets the two of the suffix, giving three in
  // a row.
  EXPECT_EQ(vendorDefine(""), "__VORNALE___");
}

TEST(NameForms, UpperAndWordForms) {
  EXPECT_EQ(upperForm("large"), "LARGE");
  EXPECT_EQ(upperForm("far-only"), "FAR_ONLY");
  EXPECT_EQ(upperForm("SpectrumNext"), "SPECTRUMNEXT");
  EXPECT_EQ(upperForm("a/b c"), "A_B_C");
  EXPECT_EQ(wordForm("FooBar"), "_FOO_BAR");
  EXPECT_EQ(wordForm("ABC"), "_A_B_C");
  EXPECT_EQ(wordForm("Z80Ext"), "_Z_8_0_EXT");
  EXPECT_EQ(wordForm(""), "");
}

TEST(COptions, DefaultAssembler) {
  const Captured c =
      run(defaultOptionsNut(), toolsNut().assemblerTool, {}, {"-Wno-null-character"});
  const Texts list =
      plus(versionPairs, {"__VORNALE_TARGET_Nut__", "__VORNALE_TARGET_SYSTEM_EMBEDDED__",
                          "__VORNALE_CORE_NUT__", "__VORNALE_ASSEMBLER__"});
  EXPECT_EQ(c.macros, reversed(list));
  EXPECT_EQ(c.arguments, (Texts{"gorvel", "-Wno-null-character"}));
  EXPECT_EQ(c.path, "src/prog.s");
}

TEST(COptions, VuzeCoreNamesTheCoreMacro) {
  auto o = defaultOptionsNut();
  o._optCore = CPU::VUZE;
  const Captured c = run(o, toolsNut().assemblerTool, {}, {});
  // With no flags, models, debug or extras the list ends in core, tool, so the reversal puts the
  // tool at 0 and the core at 1.
  EXPECT_EQ(c.macros.at(1), "__VORNALE_CORE_VUZE__");
  EXPECT_EQ(c.arguments, Texts{"gorvel"});
}

TEST(COptions, RpnCompilerExtraMacroComesFirstInTheVector) {
  const Captured c = run(defaultOptionsNut(), toolsNut().compilerTool, {"__VORNALE_RAM_USE__"},
                         {"-xc", "-Wno-null-character"});
  const Texts list = plus(
      versionPairs, {"__VORNALE_TARGET_Nut__", "__VORNALE_TARGET_SYSTEM_EMBEDDED__",
                     "__VORNALE_CORE_NUT__", "__VORNALE_RPN_COMPILER__", "__VORNALE_RAM_USE__"});
  EXPECT_EQ(c.macros, reversed(list));
  EXPECT_EQ(c.macros.front(), "__VORNALE_RAM_USE__");
  EXPECT_EQ(c.arguments, (Texts{"quenlo", "-xc", "-Wno-null-character"}));
}

TEST(COptions, TargetSystemDebugAndModels) {
  auto o = defaultOptionsNut();
  o._optTarget = Target::TargetSpectrumNext;
  o._optDebugInfo = true;
  // Both models, the debug macro and two extras are present together, which pins their relative
  // order: code model, data model, debug, extras.
  const Captured c = run(o, toolsNut().assemblerTool, {"X1", "X2"}, {}, CodeModel::CodeModelLarge,
                         DataModel::DataModelFarOnly);
  const Texts list =
      plus(versionPairs,
           {"__VORNALE_TARGET_Nut__", "__VORNALE_TARGET_SYSTEM_SPECTRUMNEXT__",
            "__VORNALE_CORE_NUT__", "__VORNALE_ASSEMBLER__", "__VORNALE_CODE_MODEL_LARGE__",
            "__VORNALE_DATA_MODEL_FAR_ONLY__", "__VORNALE_DEBUG__", "X1", "X2"});
  EXPECT_EQ(c.macros, reversed(list));
}

// The macro list of other processor families, from their settings.
MacroSettings settingsFor(Arch arch, std::string archName) {
  return MacroSettings{.arch = arch,
                       .tool = common::Tool::Assembler,
                       .archName = std::move(archName),
                       .target = Target::TargetEmbedded,
                       .coreName = "68000",
                       .extensionNames = {},
                       .codeModelName = std::nullopt,
                       .dataModelName = std::nullopt,
                       .hugeAttributeEnabled = false,
                       .debugInfo = false,
                       .extraMacros = {"EXTRA"}};
}

TEST(MacroList, M68KMacroFollowsTheExtraMacros) {
  // The target macro appears twice: once built from archName and once from the arch test after
  // EXTRA. macroList does not remove duplicates.
  const Texts list = macroList(settingsFor(Arch::ArchM68K, "M68K"));
  EXPECT_EQ(list,
            plus(versionPairs, {"__VORNALE_TARGET_M68K__", "__VORNALE_TARGET_SYSTEM_EMBEDDED__",
                                "__VORNALE_CORE_68000__", "__VORNALE_ASSEMBLER__", "EXTRA",
                                "__VORNALE_TARGET_M68K__"}));
}

TEST(COptions, HugeAttributeOnlyOnThe65816) {
  auto o = common::options::defaultOptions(CPU::Nut);
  o._optEnableAttribute = {Qualifier::Far, Qualifier::Huge};
  common::ToolArch w65 = toolsNut().assemblerTool;
  // Only arch takes part in the huge check; archName merely changes the target macro. The same
  // options, with Huge listed, are then run with the unchanged Nut tool.
  w65.arch = Arch::Arch65816;
  w65.archName = "W65816";
  const auto has = [](const Texts& v, const std::string& m) {
    return std::find(v.begin(), v.end(), m) != v.end();
  };
  EXPECT_TRUE(has(run(o, w65, {}, {}).macros, "__VORNALE_HUGE_ATTRIBUTE_ENABLED__"));
  EXPECT_FALSE(
      has(run(o, toolsNut().assemblerTool, {}, {}).macros, "__VORNALE_HUGE_ATTRIBUTE_ENABLED__"));
}

TEST(COptions, ExtensionFlagsInIncreasingOrderInWordForm) {
  // The set is written as 2, 0, but std::set iterates in ascending order, so ordinal 0, FooBar,
  // comes out first.
  const MacroSettings s = macroSettings<TestFlag>(defaultOptionsNut(), std::nullopt, std::nullopt,
                                                  toolsNut().assemblerTool, {2, 0}, {});
  EXPECT_EQ(s.extensionNames, (Texts{"FooBar", "Z80Ext"}));
  const Texts list = macroList(s);
  // The flags are the last entries here because these settings carry no model, debug or extra
  // macro and the family is not M68K.
  EXPECT_EQ(Texts(list.end() - 2, list.end()),
            (Texts{"__VORNALE_Nut_FOO_BAR__", "__VORNALE_Nut_Z_8_0_EXT__"}));
}

TEST(COptions, ToolWithoutWordIsAnInternalError) {
  // The linker has no word in toolWord, so the internal error is raised while the macros are
  // built, before the action is called.
  const common::ToolArch linker = toolsNut().linkerTool;
  EXPECT_THROW(run(defaultOptionsNut(), linker, {}, {}), common::MyException);
}

} // namespace
} // namespace vornale::translator::clang::clang_wrapper
