#include "common/options/accessors.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vornale::common::options {
namespace {

enum class TestCore : std::uint8_t { Plain, Fancy };

using TestOptions = Options<TestCore>;

// A record in which every field differs from its default, built from its 134
// field values in declaration order.
const TestOptions changed{
    {"error"},
    "lists",
    true,
    GenerateFile{WithBaseName{}},
    GenerateFile{WithThisName{"gen.s"}},
    "out.o",
    false,
    true,
    PaperSize::Letter,
    {"LBL"},
    true,
    {{true, ModuleOutput::ModulePages}},
    "exports",
    {"inc"},
    {"sys"},
    {"sys-after"},
    true,
    true,
    true,
    {"DEBUG=1"},
    {"NDEBUG"},
    9,
    {4, 5},
    "sig",
    Ravivo::DoR64,
    true,
    "modules",
    TestCore::Fancy,
    true,
    {0},
    1,
    CodeModel::CodeModelFar,
    DataModel::DataModelHuge,
    2,
    3,
    true,
    {"member"},
    true,
    true,
    4,
    {"cpu"},
    true,
    true,
    OutputFormat::Hunk,
    {OutputFormat::Raw},
    0x801,
    "mems",
    {"m.mod"},
    9090,
    false,
    Interpreter::MI,
    InitDB::InitDBLocal,
    "state",
    {"run"},
    translator::clang::Endian::BigEndian,
    "/dev/tty1",
    true,
    64,
    false,
    {TraceKey::TraceStack},
    {"-Wall"},
    {"-MD"},
    true,
    true,
    true,
    true,
    true,
    true,
    "pattern",
    true,
    true,
    "$",
    16,
    true,
    true,
    true,
    SwitchStrategy::JumpTableSwitch,
    "L",
    "root",
    "start",
    {"extra"},
    true,
    true,
    true,
    true,
    {{0x400, 0xfff}},
    true,
    BitSize{64},
    BitSize{80},
    true,
    "log",
    true,
    true,
    true,
    true,
    false,
    OptLevel{.optLevel = 2},
    true,
    Verbosity::Silent,
    {"weak"},
    false,
    {{"name", "value"}},
    Target::TargetC64,
    true,
    true,
    {"-fsyntax-only"},
    4,
    {Qualifier::Far},
    true,
    0x100,
    0x200,
    0x300,
    0x400,
    "remote",
    9600,
    {"data"},
    {"bss"},
    0x10000,
    true,
    true,
    true,
    true,
    true,
    "semi",
    true,
    true,
    Board::C256U,
    {"fd"},
    "ndk",
    true,
    true,
    true,
    0x10,
    {"a.s"},
};

// Checks one accessor against the field it must serve.
void checkAccessor(std::string_view name, const auto& accessor, auto field) {
  SCOPED_TRACE(name);
  const TestOptions defaults = defaultOptions(TestCore::Plain);
  ASSERT_NE(field(defaults), field(changed)) << "the test record must change every field";

  EXPECT_EQ(accessor(changed), field(changed));

  TestOptions expected = defaults;
  field(expected) = field(changed);
  EXPECT_EQ(accessor.replace(field(changed), defaults), expected);
  EXPECT_EQ(accessor.replace(field(defaults), defaults), defaults);

  int calls = 0;
  const auto modified = accessor.modify(
      [&](auto old) {
        ++calls;
        EXPECT_EQ(old, field(defaults));
        return field(changed);
      },
      defaults);
  EXPECT_EQ(modified, expected);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(
      accessor.modify([](auto&& old) -> decltype(auto) { return std::forward<decltype(old)>(old); },
                      changed),
      changed);
}

#define ACCESSOR_CASE(name)                                                                        \
  checkAccessor(                                                                                   \
      #name, name, [](auto& o) -> auto& { return o._##name; })

TEST(OptionAccessors, ReadReplaceAndModifyTheirOwnFieldOnly) {
  ACCESSOR_CASE(optFoundErrors);
  ACCESSOR_CASE(optListDirectory);
  ACCESSOR_CASE(optNoListHeader);
  ACCESSOR_CASE(optListFile);
  ACCESSOR_CASE(optGenerateSourceFile);
  ACCESSOR_CASE(optOutputFile);
  ACCESSOR_CASE(optFAT);
  ACCESSOR_CASE(optPrivate);
  ACCESSOR_CASE(optMedia);
  ACCESSOR_CASE(optXEQROM);
  ACCESSOR_CASE(optVerifyChecksums);
  ACCESSOR_CASE(optModuleExtract);
  ACCESSOR_CASE(optExportsFile);
  ACCESSOR_CASE(optInclude);
  ACCESSOR_CASE(optIncludeSystem);
  ACCESSOR_CASE(optIncludeSystemAfter);
  ACCESSOR_CASE(optDebugInfo);
  ACCESSOR_CASE(optPreprocessOnly);
  ACCESSOR_CASE(optPrintMacroDefinitions);
  ACCESSOR_CASE(optDefine);
  ACCESSOR_CASE(optUndefine);
  ACCESSOR_CASE(optStartPage);
  ACCESSOR_CASE(optLockPages);
  ACCESSOR_CASE(optSignature);
  ACCESSOR_CASE(optRavivoModule);
  ACCESSOR_CASE(optLowercase);
  ACCESSOR_CASE(optModPath);
  ACCESSOR_CASE(optCore);
  ACCESSOR_CASE(optCoreSpecified);
  ACCESSOR_CASE(optExtensions);
  ACCESSOR_CASE(optCode);
  ACCESSOR_CASE(optCodeModel);
  ACCESSOR_CASE(optDataModel);
  ACCESSOR_CASE(optDataSlot);
  ACCESSOR_CASE(optCodeSlot);
  ACCESSOR_CASE(optNoPowerOf2);
  ACCESSOR_CASE(optSuppressMemberTerminals);
  ACCESSOR_CASE(optAddressModeTerminals);
  ACCESSOR_CASE(optTopologicalTryOrder);
  ACCESSOR_CASE(optFetchSize);
  ACCESSOR_CASE(optSuppressCPU);
  ACCESSOR_CASE(optRPNOutput);
  ACCESSOR_CASE(optRawOutput);
  ACCESSOR_CASE(optOutputFormat);
  ACCESSOR_CASE(optExtraOutputFormats);
  ACCESSOR_CASE(optLoadAddress);
  ACCESSOR_CASE(optMemoriesExpression);
  ACCESSOR_CASE(optModules);
  ACCESSOR_CASE(optPort);
  ACCESSOR_CASE(optWebServer);
  ACCESSOR_CASE(optInterpreter);
  ACCESSOR_CASE(optInitDB);
  ACCESSOR_CASE(optStorageFile);
  ACCESSOR_CASE(optExecute);
  ACCESSOR_CASE(optEndian);
  ACCESSOR_CASE(optTTY);
  ACCESSOR_CASE(optOnlyUnsignedImmediateRangeChecks);
  ACCESSOR_CASE(optAccessBankSFR);
  ACCESSOR_CASE(optMpasmx);
  ACCESSOR_CASE(optTrace);
  ACCESSOR_CASE(optClangWarnings);
  ACCESSOR_CASE(optClangDependency);
  ACCESSOR_CASE(optWarnIsError);
  ACCESSOR_CASE(optDeriveDataTypeable);
  ACCESSOR_CASE(optOutputLattices);
  ACCESSOR_CASE(optLiterateBurs);
  ACCESSOR_CASE(optSuppressNonTerminalGeneration);
  ACCESSOR_CASE(optSuppressDecodeModule);
  ACCESSOR_CASE(optUseDecodeDispatchPattern);
  ACCESSOR_CASE(optPartialCoverRelocations);
  ACCESSOR_CASE(optFavourWiderMask);
  ACCESSOR_CASE(optExtraIdentChars);
  ACCESSOR_CASE(optNormalOpcodeSize);
  ACCESSOR_CASE(optSuppressVectorSection);
  ACCESSOR_CASE(optSuppressDataInitTables);
  ACCESSOR_CASE(optJDA);
  ACCESSOR_CASE(optForceSwitchStraregty);
  ACCESSOR_CASE(optPrefix);
  ACCESSOR_CASE(optProgramRoot);
  ACCESSOR_CASE(optProgramStart);
  ACCESSOR_CASE(optExtraRoots);
  ACCESSOR_CASE(optStopOnProgramRun);
  ACCESSOR_CASE(optTerminateOnExit);
  ACCESSOR_CASE(optExitBreakpoint);
  ACCESSOR_CASE(optHosted);
  ACCESSOR_CASE(optExtraMemory);
  ACCESSOR_CASE(optVuzeRam);
  ACCESSOR_CASE(optDoubleSize);
  ACCESSOR_CASE(optLogging);
  ACCESSOR_CASE(optLoggingToFile);
  ACCESSOR_CASE(optLoggingOverwrite);
  ACCESSOR_CASE(optBatch);
  ACCESSOR_CASE(optWeakSymbols);
  ACCESSOR_CASE(optNoPostIncRewrites);
  ACCESSOR_CASE(optCharIsSigned);
  ACCESSOR_CASE(optOptimizeLevel);
  ACCESSOR_CASE(optNoSecondaries);
  ACCESSOR_CASE(optVerbose);
  ACCESSOR_CASE(optOverride);
  ACCESSOR_CASE(optCrossReference);
  ACCESSOR_CASE(optRTAttr);
  ACCESSOR_CASE(optTarget);
  ACCESSOR_CASE(optTargetSpecified);
  ACCESSOR_CASE(optNoPPUMultiplier);
  ACCESSOR_CASE(optClangOptions);
  ACCESSOR_CASE(optParallel);
  ACCESSOR_CASE(optEnableAttribute);
  ACCESSOR_CASE(optSemiHosting);
  ACCESSOR_CASE(optStackSize);
  ACCESSOR_CASE(optCStackSize);
  ACCESSOR_CASE(optSStackSize);
  ACCESSOR_CASE(optHeapSize);
  ACCESSOR_CASE(optTargetRemote);
  ACCESSOR_CASE(optSerialSpeed);
  ACCESSOR_CASE(optCopyInitialize);
  ACCESSOR_CASE(optNoCopyInitialize);
  ACCESSOR_CASE(optHunkMaxSize);
  ACCESSOR_CASE(optNoAutomaticPlacementRules);
  ACCESSOR_CASE(optRawMultipleMemories);
  ACCESSOR_CASE(optNoMergeRawMemories);
  ACCESSOR_CASE(optForceOutput);
  ACCESSOR_CASE(optNoAutoLibraries);
  ACCESSOR_CASE(optSemiHostRoot);
  ACCESSOR_CASE(optNoTreeShake);
  ACCESSOR_CASE(optSupervisorRun);
  ACCESSOR_CASE(optBoard);
  ACCESSOR_CASE(optAmigaFD);
  ACCESSOR_CASE(optAmigaNDKroot);
  ACCESSOR_CASE(optNoAmigaNDK);
  ACCESSOR_CASE(optInitializeLargeData);
  ACCESSOR_CASE(optPascalStrings);
  ACCESSOR_CASE(optAlignFunctions);
  checkAccessor(
      "fileArguments", fileArguments, [](auto& o) -> auto& { return o._fileArguments; });
}

TEST(OptionAccessors, ReplacingTheCoreLeavesItsFlagAlone) {
  const TestOptions o = optCore.replace(TestCore::Fancy, defaultOptions(TestCore::Plain));
  EXPECT_EQ(o._optCore, TestCore::Fancy);
  EXPECT_FALSE(o._optCoreSpecified);
}

TEST(OptionAccessors, ModifyingWithIdentityKeepsTheRecord) {
  const TestOptions o = defaultOptions(TestCore::Plain);
  EXPECT_EQ(optCodeModel.modify([](std::optional<CodeModel> m) { return m; }, o), o);
}

} // namespace
} // namespace vornale::common::options
