/*
 * Checks that an accessor object reads, replaces and modifies its own field of an options record
 * and disturbs nothing else. One shared record holds values that differ from the defaults;
 * checkAccessor carries a value from it into a default record through the accessor and compares
 * the whole result with a record whose field was assigned directly. ACCESSOR_CASE turns one name
 * into the accessor, its field and the text shown on failure. Two shorter tests at the end pin
 * down the core's separate flag and modification with an identity function.
 */
#include "common/options/accessors.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vornale::common::options {
namespace {

// Options takes the core type as a template parameter, so the tests bring a small one of their
// own. Two values are the least that will do: Plain goes into the default record and Fancy into
// the changed one, which gives optCore a difference to show.
enum class TestCore : std::uint8_t { Plain, Fancy };

using TestOptions = Options<TestCore>;

// A record in which every field differs from its default: its 134 fields in
// declaration order.
TestOptions changedOptions() {
  // Starts default-constructed, while checkAccessor compares with defaultOptions(TestCore::Plain).
  // A value chosen below must differ from what defaultOptions gives, or the ASSERT_NE there ends
  // the checks of that accessor.
  TestOptions o;
  o._optFoundErrors = {"error"};
  o._optListDirectory = "lists";
  o._optNoListHeader = true;
  o._optListFile = GenerateFile{WithBaseName{}};
  o._optGenerateSourceFile = GenerateFile{WithThisName{"gen.s"}};
  o._optOutputFile = "out.o";
  // False passes the ASSERT_NE in checkAccessor only if the default is not false. The same goes
  // for _optWebServer, _optMpasmx, _optCharIsSigned and _optCrossReference below.
  o._optFAT = false;
  o._optPrivate = true;
  o._optMedia = PaperSize::Letter;
  o._optXEQROM = {"LBL"};
  o._optVerifyChecksums = true;
  o._optModuleExtract = {{true, ModuleOutput::ModulePages}};
  o._optExportsFile = "exports";
  o._optInclude = {"inc"};
  o._optIncludeSystem = {"sys"};
  o._optIncludeSystemAfter = {"sys-after"};
  o._optDebugInfo = true;
  o._optPreprocessOnly = true;
  o._optPrintMacroDefinitions = true;
  o._optDefine = {"DEBUG=1"};
  o._optUndefine = {"NDEBUG"};
  o._optStartPage = 9;
  o._optLockPages = {4, 5};
  o._optSignature = "sig";
  o._optRavivoModule = Ravivo::DoR64;
  o._optLowercase = true;
  o._optModPath = "modules";
  o._optCore = TestCore::Fancy;
  o._optCoreSpecified = true;
  o._optExtensions = {0};
  o._optCode = 1;
  o._optCodeModel = CodeModel::CodeModelFar;
  o._optDataModel = DataModel::DataModelHuge;
  o._optDataSlot = 2;
  o._optCodeSlot = 3;
  o._optNoPowerOf2 = true;
  o._optSuppressMemberTerminals = {"member"};
  o._optAddressModeTerminals = true;
  o._optTopologicalTryOrder = true;
  o._optFetchSize = 4;
  o._optSuppressCPU = {"cpu"};
  o._optRPNOutput = true;
  o._optRawOutput = true;
  o._optOutputFormat = OutputFormat::Hunk;
  o._optExtraOutputFormats = {OutputFormat::Raw};
  o._optLoadAddress = 0x801;
  o._optMemoriesExpression = "mems";
  o._optModules = {"m.mod"};
  o._optPort = 9090;
  o._optWebServer = false;
  o._optInterpreter = Interpreter::MI;
  o._optInitDB = InitDB::InitDBLocal;
  o._optStorageFile = "state";
  o._optExecute = {"run"};
  o._optEndian = translator::clang::Endian::BigEndian;
  o._optTTY = "/dev/tty1";
  o._optOnlyUnsignedImmediateRangeChecks = true;
  o._optAccessBankSFR = 64;
  o._optMpasmx = false;
  o._optTrace = {TraceKey::TraceStack};
  o._optClangWarnings = {"-Wall"};
  o._optClangDependency = {"-MD"};
  o._optWarnIsError = true;
  o._optDeriveDataTypeable = true;
  o._optOutputLattices = true;
  o._optLiterateBurs = true;
  o._optSuppressNonTerminalGeneration = true;
  o._optSuppressDecodeModule = true;
  o._optUseDecodeDispatchPattern = "pattern";
  o._optPartialCoverRelocations = true;
  o._optFavourWiderMask = true;
  o._optExtraIdentChars = "$";
  o._optNormalOpcodeSize = 16;
  o._optSuppressVectorSection = true;
  o._optSuppressDataInitTables = true;
  o._optJDA = true;
  o._optForceSwitchStraregty = SwitchStrategy::JumpTableSwitch;
  o._optPrefix = "L";
  o._optProgramRoot = "root";
  o._optProgramStart = "start";
  o._optExtraRoots = {"extra"};
  o._optStopOnProgramRun = true;
  o._optTerminateOnExit = true;
  o._optExitBreakpoint = true;
  o._optHosted = true;
  o._optExtraMemory = {{0x400, 0xfff}};
  o._optVuzeRam = true;
  o._optDoubleSize = BitSize{64};
  o._optLongDoubleSize = BitSize{80};
  o._optLogging = true;
  o._optLoggingToFile = "log";
  o._optLoggingOverwrite = true;
  o._optBatch = true;
  o._optWeakSymbols = true;
  o._optNoPostIncRewrites = true;
  o._optCharIsSigned = false;
  o._optOptimizeLevel = OptLevel{.optLevel = 2};
  o._optNoSecondaries = true;
  o._optVerbose = Verbosity::Silent;
  o._optOverride = {"weak"};
  o._optCrossReference = false;
  o._optRTAttr = {{"name", "value"}};
  o._optTarget = Target::TargetC64;
  o._optTargetSpecified = true;
  o._optNoPPUMultiplier = true;
  o._optClangOptions = {"-fsyntax-only"};
  o._optParallel = 4;
  o._optEnableAttribute = {Qualifier::Far};
  o._optSemiHosting = true;
  // The four sizes differ from one another (256, 512, 768 and 1024) as well as from their
  // defaults. If optCStackSize read _optStackSize by mistake, the plain read check would already
  // see 256 instead of 512.
  o._optStackSize = 0x100;
  o._optCStackSize = 0x200;
  o._optSStackSize = 0x300;
  o._optHeapSize = 0x400;
  o._optTargetRemote = "remote";
  o._optSerialSpeed = 9600;
  o._optCopyInitialize = {"data"};
  o._optNoCopyInitialize = {"bss"};
  o._optHunkMaxSize = 0x10000;
  o._optNoAutomaticPlacementRules = true;
  o._optRawMultipleMemories = true;
  o._optNoMergeRawMemories = true;
  o._optForceOutput = true;
  o._optNoAutoLibraries = true;
  o._optSemiHostRoot = "semi";
  o._optNoTreeShake = true;
  o._optSupervisorRun = true;
  o._optBoard = Board::C256U;
  o._optAmigaFD = {"fd"};
  o._optAmigaNDKroot = "ndk";
  o._optNoAmigaNDK = true;
  o._optInitializeLargeData = true;
  o._optPascalStrings = true;
  o._optAlignFunctions = 0x10;
  o._fileArguments = {"a.s"};
  return o;
}

// Built once during static initialization, before the tests run, and const, so one case cannot
// alter what the next one compares with.
const TestOptions changed = changedOptions();

// Checks one accessor against the field it must serve.
void checkAccessor(std::string_view name, const auto& accessor, auto field) {
  // Adds the accessor's name to every failure reported in this scope; without it the cases would
  // all report the same lines of this function.
  SCOPED_TRACE(name);
  const TestOptions defaults = defaultOptions(TestCore::Plain);
  // If the two values were equal, the checks below could pass for an accessor that does nothing. A
  // failure returns from this function only, so the calling test still goes on to its next
  // accessor.
  ASSERT_NE(field(defaults), field(changed)) << "the test record must change every field";

  // This alone cannot tell two flags apart when both are true in the changed record; the
  // whole-record comparisons below do that.
  EXPECT_EQ(accessor(changed), field(changed));

  // Sets the field directly, without the accessor, to get an independent result. For optPort,
  // expected is the default record with _optPort at 9090; an accessor that wrote to another field
  // as well, or instead, would give a record unequal to it.
  TestOptions expected = defaults;
  field(expected) = field(changed);
  EXPECT_EQ(accessor.replace(field(changed), defaults), expected);
  // Putting back the value that is already there must change nothing, which also shows that the
  // replace above left `defaults` as it was.
  EXPECT_EQ(accessor.replace(field(defaults), defaults), defaults);

  // Counts the calls because the resulting record alone would not show that the function ran
  // twice.
  int calls = 0;
  const auto modified = accessor.modify(
      [&](auto old) {
        ++calls;
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in
        // a lambda that has to return the new field value.
        EXPECT_EQ(old, field(defaults));
        return field(changed);
      },
      defaults);
  EXPECT_EQ(modified, expected);
  EXPECT_EQ(calls, 1);
  // This identity function hands back the very reference it was given, so the result may alias the
  // field being modified. Modify must not lose the value on the way, for instance by moving a
  // string or list onto itself. It runs on `changed`, whose strings and lists have contents that
  // could be lost.
  EXPECT_EQ(
      accessor.modify([](auto&& old) -> decltype(auto) { return std::forward<decltype(old)>(old); },
                      changed),
      changed);
}

// The name serves three times: as text, as the accessor object and, with an underscore pasted in
// front, as the field. ACCESSOR_CASE(optPort) checks optPort against o._optPort under the trace
// "optPort". The lambda's auto& parameter binds to const and non-const records alike, so one
// lambda both reads `changed` and assigns into `expected`.
#define ACCESSOR_CASE(name)                                                                        \
  checkAccessor(                                                                                   \
      #name, name, [](auto& o) -> auto& { return o._##name; })

// The cases do not depend on each other or on their order. An accessor is covered only if it has a
// line here, so a new one needs both a case and a differing value in changedOptions.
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
  // The whole-record comparison makes this case fail if replacing the core also touched
  // _optCoreSpecified, and the next case fails if the flag's accessor touched the core. The pair
  // optTarget and optTargetSpecified is held apart in the same way.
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
  // Written out by hand, with the same three parts that the macro would produce; this field is the
  // one without the opt prefix.
  checkAccessor(
      "fileArguments", fileArguments, [](auto& o) -> auto& { return o._fileArguments; });
}

// States outright what the general check covers through record equality: choosing a core through
// optCore does not mark it as specified. Code that wants the flag set has to replace
// optCoreSpecified too.
TEST(OptionAccessors, ReplacingTheCoreLeavesItsFlagAlone) {
  const TestOptions o = optCore.replace(TestCore::Fancy, defaultOptions(TestCore::Plain));
  EXPECT_EQ(o._optCore, TestCore::Fancy);
  EXPECT_FALSE(o._optCoreSpecified);
}

// The function takes and returns the optional itself, so modify has to pass the field on as it is,
// whether or not it holds a value. Here the result comes back by value and the record is a default
// one, whereas checkAccessor passes a reference through on the changed record.
TEST(OptionAccessors, ModifyingWithIdentityKeepsTheRecord) {
  const TestOptions o = defaultOptions(TestCore::Plain);
  EXPECT_EQ(optCodeModel.modify([](std::optional<CodeModel> m) { return m; }, o), o);
}

} // namespace
} // namespace vornale::common::options
