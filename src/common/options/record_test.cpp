/*
 * Checks the default option record field by field, then the small helpers that read or extend such
 * a record. Most tests start from defaultOptions with a core taken from a local enumeration; the
 * generateFile test works on bare values instead. The helpers take a record and give back a result
 * or a new record, so the tests also compare whole records with == to see that nothing else
 * changed.
 */
#include "common/options/record.hpp"

#include <gtest/gtest.h>

namespace vornale::common::options {
namespace record_test {
namespace {

// Two values are needed to tell a core that was passed in from one that is fixed. With a single
// value, the test that swaps cores could not fail.
enum class TestCore : std::uint8_t { Plain, Fancy };

using TestOptions = Options<TestCore>;

// EXPECT_FALSE has two meanings here. On a plain flag it checks for false; on an optional field
// such as _optEndian or _optParallel it checks that no value is present, so an optional holding 0
// would fail. A field added to the record needs its own line here.
TEST(DefaultOptions, HoldEveryDefault) {
  const TestOptions o = defaultOptions(TestCore::Fancy);
  EXPECT_TRUE(o._optFoundErrors.empty());
  EXPECT_FALSE(o._optListDirectory);
  EXPECT_FALSE(o._optNoListHeader);
  EXPECT_FALSE(o._optListFile);
  EXPECT_FALSE(o._optGenerateSourceFile);
  EXPECT_FALSE(o._optOutputFile);
  // One of the four flags that start out on; the others are _optWebServer, _optMpasmx and
  // _optCrossReference.
  EXPECT_TRUE(o._optFAT);
  EXPECT_FALSE(o._optPrivate);
  EXPECT_EQ(o._optMedia, PaperSize::A4);
  EXPECT_TRUE(o._optXEQROM.empty());
  EXPECT_FALSE(o._optVerifyChecksums);
  EXPECT_TRUE(o._optModuleExtract.empty());
  EXPECT_FALSE(o._optExportsFile);
  EXPECT_TRUE(o._optInclude.empty());
  EXPECT_TRUE(o._optIncludeSystem.empty());
  EXPECT_TRUE(o._optIncludeSystemAfter.empty());
  EXPECT_FALSE(o._optDebugInfo);
  EXPECT_FALSE(o._optPreprocessOnly);
  EXPECT_FALSE(o._optPrintMacroDefinitions);
  EXPECT_TRUE(o._optDefine.empty());
  EXPECT_TRUE(o._optUndefine.empty());
  EXPECT_EQ(o._optStartPage, 8);
  EXPECT_TRUE(o._optLockPages.empty());
  EXPECT_FALSE(o._optSignature);
  EXPECT_EQ(o._optRavivoModule, Ravivo::Ravivo41);
  EXPECT_FALSE(o._optLowercase);
  EXPECT_FALSE(o._optModPath);
  // The core is the one field taken from the caller. Passing it in does not count as the user
  // choosing it, so _optCoreSpecified on the next line stays false.
  EXPECT_EQ(o._optCore, TestCore::Fancy);
  EXPECT_FALSE(o._optCoreSpecified);
  EXPECT_TRUE(o._optExtensions.empty());
  EXPECT_FALSE(o._optCode);
  EXPECT_FALSE(o._optCodeModel);
  EXPECT_FALSE(o._optDataModel);
  EXPECT_FALSE(o._optDataSlot);
  EXPECT_FALSE(o._optCodeSlot);
  EXPECT_FALSE(o._optNoPowerOf2);
  EXPECT_TRUE(o._optSuppressMemberTerminals.empty());
  EXPECT_FALSE(o._optAddressModeTerminals);
  EXPECT_FALSE(o._optTopologicalTryOrder);
  EXPECT_FALSE(o._optFetchSize);
  EXPECT_TRUE(o._optSuppressCPU.empty());
  EXPECT_FALSE(o._optRPNOutput);
  EXPECT_FALSE(o._optRawOutput);
  EXPECT_FALSE(o._optOutputFormat);
  EXPECT_TRUE(o._optExtraOutputFormats.empty());
  EXPECT_FALSE(o._optLoadAddress);
  EXPECT_EQ(o._optMemoriesExpression, "memories");
  EXPECT_TRUE(o._optModules.empty());
  EXPECT_EQ(o._optPort, 8080);
  EXPECT_TRUE(o._optWebServer);
  EXPECT_EQ(o._optInterpreter, Interpreter::Console);
  // The field is an optional that starts out filled. Empty is a separate state, the one that --nx
  // produces, so the comparison has to be with a present value.
  EXPECT_EQ(o._optInitDB, std::optional{InitDB::InitDB});
  EXPECT_TRUE(o._optStorageFile.empty());
  EXPECT_TRUE(o._optExecute.empty());
  EXPECT_FALSE(o._optEndian);
  EXPECT_FALSE(o._optTTY);
  EXPECT_FALSE(o._optOnlyUnsignedImmediateRangeChecks);
  EXPECT_EQ(o._optAccessBankSFR, 128);
  EXPECT_TRUE(o._optMpasmx);
  EXPECT_TRUE(o._optTrace.empty());
  EXPECT_TRUE(o._optClangWarnings.empty());
  EXPECT_TRUE(o._optClangDependency.empty());
  EXPECT_FALSE(o._optWarnIsError);
  EXPECT_FALSE(o._optDeriveDataTypeable);
  EXPECT_FALSE(o._optOutputLattices);
  EXPECT_FALSE(o._optLiterateBurs);
  EXPECT_FALSE(o._optSuppressNonTerminalGeneration);
  EXPECT_FALSE(o._optSuppressDecodeModule);
  EXPECT_FALSE(o._optUseDecodeDispatchPattern);
  EXPECT_FALSE(o._optPartialCoverRelocations);
  EXPECT_FALSE(o._optFavourWiderMask);
  EXPECT_TRUE(o._optExtraIdentChars.empty());
  EXPECT_FALSE(o._optNormalOpcodeSize);
  EXPECT_FALSE(o._optSuppressVectorSection);
  EXPECT_FALSE(o._optSuppressDataInitTables);
  EXPECT_FALSE(o._optJDA);
  EXPECT_FALSE(o._optForceSwitchStraregty);
  EXPECT_TRUE(o._optPrefix.empty());
  EXPECT_EQ(o._optProgramRoot, "__program_root_section");
  EXPECT_EQ(o._optProgramStart, "__program_start");
  EXPECT_TRUE(o._optExtraRoots.empty());
  EXPECT_FALSE(o._optStopOnProgramRun);
  EXPECT_FALSE(o._optTerminateOnExit);
  EXPECT_FALSE(o._optExitBreakpoint);
  EXPECT_FALSE(o._optHosted);
  EXPECT_TRUE(o._optExtraMemory.empty());
  EXPECT_FALSE(o._optVuzeRam);
  // The two sizes differ, 32 bits here and 64 bits for the long double, so mixing up the two
  // fields would show.
  EXPECT_EQ(o._optDoubleSize.unBitSize, 32);
  EXPECT_EQ(o._optLongDoubleSize.unBitSize, 64);
  EXPECT_FALSE(o._optLogging);
  EXPECT_FALSE(o._optLoggingToFile);
  EXPECT_FALSE(o._optLoggingOverwrite);
  EXPECT_FALSE(o._optBatch);
  EXPECT_FALSE(o._optWeakSymbols);
  EXPECT_FALSE(o._optNoPostIncRewrites);
  EXPECT_FALSE(o._optCharIsSigned);
  // No optimizer settings are stored, which is not the same as storing default ones. Readers go
  // through optimizeSettings, which supplies the fallback.
  EXPECT_FALSE(o._optOptimizeLevel);
  EXPECT_FALSE(o._optNoSecondaries);
  EXPECT_EQ(o._optVerbose, Verbosity::NormalOutput);
  EXPECT_TRUE(o._optOverride.empty());
  EXPECT_TRUE(o._optCrossReference);
  EXPECT_TRUE(o._optRTAttr.empty());
  // A target is present even when nobody named one, so code that must know whether it was chosen
  // has to look at _optTargetSpecified.
  EXPECT_EQ(o._optTarget, Target::TargetEmbedded);
  EXPECT_FALSE(o._optTargetSpecified);
  EXPECT_FALSE(o._optNoPPUMultiplier);
  EXPECT_TRUE(o._optClangOptions.empty());
  EXPECT_FALSE(o._optParallel);
  EXPECT_TRUE(o._optEnableAttribute.empty());
  EXPECT_FALSE(o._optSemiHosting);
  EXPECT_FALSE(o._optStackSize);
  EXPECT_FALSE(o._optCStackSize);
  EXPECT_FALSE(o._optSStackSize);
  EXPECT_FALSE(o._optHeapSize);
  EXPECT_FALSE(o._optTargetRemote);
  EXPECT_EQ(o._optSerialSpeed, 115200);
  EXPECT_TRUE(o._optCopyInitialize.empty());
  EXPECT_TRUE(o._optNoCopyInitialize.empty());
  EXPECT_FALSE(o._optHunkMaxSize);
  EXPECT_FALSE(o._optNoAutomaticPlacementRules);
  EXPECT_FALSE(o._optRawMultipleMemories);
  EXPECT_FALSE(o._optNoMergeRawMemories);
  EXPECT_FALSE(o._optForceOutput);
  EXPECT_FALSE(o._optNoAutoLibraries);
  EXPECT_FALSE(o._optSemiHostRoot);
  EXPECT_FALSE(o._optNoTreeShake);
  EXPECT_FALSE(o._optSupervisorRun);
  EXPECT_FALSE(o._optBoard);
  EXPECT_TRUE(o._optAmigaFD.empty());
  EXPECT_FALSE(o._optAmigaNDKroot);
  EXPECT_FALSE(o._optNoAmigaNDK);
  EXPECT_FALSE(o._optInitializeLargeData);
  EXPECT_FALSE(o._optPascalStrings);
  EXPECT_FALSE(o._optAlignFunctions);
  EXPECT_TRUE(o._fileArguments.empty());
}

TEST(DefaultOptions, DependOnlyOnTheCore) {
  TestOptions plain = defaultOptions(TestCore::Plain);
  EXPECT_EQ(plain._optCore, TestCore::Plain);
  // Once the core is overwritten by hand, the two records must be equal. A default that varied
  // with the core would make this comparison fail.
  plain._optCore = TestCore::Fancy;
  EXPECT_EQ(plain, defaultOptions(TestCore::Fancy));
}

TEST(OptimizeSettings, FallBackToTheDefaultSettings) {
  TestOptions o = defaultOptions(TestCore::Plain);
  // The record holds no settings at this point, so the values checked below are those of the
  // fallback.
  const OptLevel& settings = optimizeSettings(o);
  EXPECT_EQ(settings.optLevel, 0);
  EXPECT_EQ(settings.optKind, OptKind::OptSpace);
  // One check covers seven flags: a single true flag makes the whole disjunction true. A failure
  // therefore does not tell which flag was on.
  EXPECT_FALSE(settings.optNoCrossCall || settings.optNoInterproceduralCrossJump ||
               settings.optNoInline || settings.optAlwaysInline || settings.optOnlyMarkForInline ||
               settings.optStrongInline || settings.optInlineMatchCustomTextSection);
  EXPECT_EQ(settings.optInlineCostLimit, (std::pair<std::int64_t, std::int64_t>{20, 10}));
  EXPECT_FALSE(settings.optNoLiftCallParameters);

  // The level must differ from the fallback's 0, or the test could not tell stored settings from
  // the fallback. Stored settings come back whole.
  OptLevel given;
  given.optLevel = 2;
  o._optOptimizeLevel = given;
  EXPECT_EQ(optimizeSettings(o), given);
}

TEST(GenerateFile, GivesOnlyAnExplicitName) {
  // No request and a request for a file named after the base name both give an empty result. A
  // caller that must tell them apart has to look at the option itself.
  EXPECT_EQ(generateFile(std::nullopt), std::nullopt);
  EXPECT_EQ(generateFile(GenerateFile{WithBaseName{}}), std::nullopt);
  EXPECT_EQ(generateFile(GenerateFile{WithThisName{"x.lst"}}), std::optional<FilePath>{"x.lst"});
}

TEST(FileArguments, AppendInCallOrder) {
  const TestOptions o = defaultOptions(TestCore::Plain);
  // An empty list adds nothing and leaves the record equal to its input.
  EXPECT_EQ(addFileArguments({}, o), o);
  // The inner call runs first, so "a" is stored before "b".
  const TestOptions ab = addFileArgument("b", addFileArgument("a", o));
  EXPECT_EQ(ab._fileArguments, (std::vector<FilePath>{"a", "b"}));
  EXPECT_EQ(addFileArguments({"c", "d"}, ab)._fileArguments,
            (std::vector<FilePath>{"a", "b", "c", "d"}));
  // The helpers return a new record; the one passed in still has no file arguments after all the
  // calls above.
  EXPECT_TRUE(o._fileArguments.empty());
}

} // namespace
} // namespace record_test
} // namespace vornale::common::options
