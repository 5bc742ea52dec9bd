#pragma once
// One accessor per field of the options record (none for
// `_optLongDoubleSize`, which is only read): `optPort(o)` reads the field,
// `optPort.replace(v, o)` gives the record with `v` in it and
// `optPort.modify(f, o)` the record with `f` applied to the old value. The
// record passed in stays as it was; every other field is carried over.

#include "common/options/record.hpp"

#include <functional>
#include <type_traits>
#include <utility>

namespace vornale::common::options {

// `Select` is a stateless function from a record to one of its fields.
template <typename Select> struct OptionAccessor {
  Select select;

  template <typename Core> const auto& operator()(const Options<Core>& options) const {
    return select(options);
  }

  template <typename Core, typename T>
  Options<Core> replace(T&& value, Options<Core> options) const {
    select(options) = std::forward<T>(value);
    return options;
  }

  template <typename Core, typename F> Options<Core> modify(F&& f, Options<Core> options) const {
    auto& field = select(options);
    // Computed before it is stored: `f` may return its argument itself.
    std::remove_reference_t<decltype(field)> updated =
        std::invoke(std::forward<F>(f), std::move(field));
    field = std::move(updated);
    return options;
  }
};

inline constexpr OptionAccessor optFoundErrors([](auto& o) -> auto& { return o._optFoundErrors; });
inline constexpr OptionAccessor optListDirectory([](auto& o) -> auto& {
  return o._optListDirectory;
});
inline constexpr OptionAccessor optNoListHeader([](auto& o) -> auto& {
  return o._optNoListHeader;
});
inline constexpr OptionAccessor optListFile([](auto& o) -> auto& { return o._optListFile; });
inline constexpr OptionAccessor optGenerateSourceFile([](auto& o) -> auto& {
  return o._optGenerateSourceFile;
});
inline constexpr OptionAccessor optOutputFile([](auto& o) -> auto& { return o._optOutputFile; });
inline constexpr OptionAccessor optFAT([](auto& o) -> auto& { return o._optFAT; });
inline constexpr OptionAccessor optPrivate([](auto& o) -> auto& { return o._optPrivate; });
inline constexpr OptionAccessor optMedia([](auto& o) -> auto& { return o._optMedia; });
inline constexpr OptionAccessor optXEQROM([](auto& o) -> auto& { return o._optXEQROM; });
inline constexpr OptionAccessor optVerifyChecksums([](auto& o) -> auto& {
  return o._optVerifyChecksums;
});
inline constexpr OptionAccessor optModuleExtract([](auto& o) -> auto& {
  return o._optModuleExtract;
});
inline constexpr OptionAccessor optExportsFile([](auto& o) -> auto& { return o._optExportsFile; });
inline constexpr OptionAccessor optInclude([](auto& o) -> auto& { return o._optInclude; });
inline constexpr OptionAccessor optIncludeSystem([](auto& o) -> auto& {
  return o._optIncludeSystem;
});
inline constexpr OptionAccessor optIncludeSystemAfter([](auto& o) -> auto& {
  return o._optIncludeSystemAfter;
});
inline constexpr OptionAccessor optDebugInfo([](auto& o) -> auto& { return o._optDebugInfo; });
inline constexpr OptionAccessor optPreprocessOnly([](auto& o) -> auto& {
  return o._optPreprocessOnly;
});
inline constexpr OptionAccessor optPrintMacroDefinitions([](auto& o) -> auto& {
  return o._optPrintMacroDefinitions;
});
inline constexpr OptionAccessor optDefine([](auto& o) -> auto& { return o._optDefine; });
inline constexpr OptionAccessor optUndefine([](auto& o) -> auto& { return o._optUndefine; });
inline constexpr OptionAccessor optStartPage([](auto& o) -> auto& { return o._optStartPage; });
inline constexpr OptionAccessor optLockPages([](auto& o) -> auto& { return o._optLockPages; });
inline constexpr OptionAccessor optSignature([](auto& o) -> auto& { return o._optSignature; });
inline constexpr OptionAccessor optRavivoModule([](auto& o) -> auto& {
  return o._optRavivoModule;
});
inline constexpr OptionAccessor optLowercase([](auto& o) -> auto& { return o._optLowercase; });
inline constexpr OptionAccessor optModPath([](auto& o) -> auto& { return o._optModPath; });
inline constexpr OptionAccessor optCore([](auto& o) -> auto& { return o._optCore; });
inline constexpr OptionAccessor optCoreSpecified([](auto& o) -> auto& {
  return o._optCoreSpecified;
});
inline constexpr OptionAccessor optExtensions([](auto& o) -> auto& { return o._optExtensions; });
inline constexpr OptionAccessor optCode([](auto& o) -> auto& { return o._optCode; });
inline constexpr OptionAccessor optCodeModel([](auto& o) -> auto& { return o._optCodeModel; });
inline constexpr OptionAccessor optDataModel([](auto& o) -> auto& { return o._optDataModel; });
inline constexpr OptionAccessor optDataSlot([](auto& o) -> auto& { return o._optDataSlot; });
inline constexpr OptionAccessor optCodeSlot([](auto& o) -> auto& { return o._optCodeSlot; });
inline constexpr OptionAccessor optNoPowerOf2([](auto& o) -> auto& { return o._optNoPowerOf2; });
inline constexpr OptionAccessor optSuppressMemberTerminals([](auto& o) -> auto& {
  return o._optSuppressMemberTerminals;
});
inline constexpr OptionAccessor optAddressModeTerminals([](auto& o) -> auto& {
  return o._optAddressModeTerminals;
});
inline constexpr OptionAccessor optTopologicalTryOrder([](auto& o) -> auto& {
  return o._optTopologicalTryOrder;
});
inline constexpr OptionAccessor optFetchSize([](auto& o) -> auto& { return o._optFetchSize; });
inline constexpr OptionAccessor optSuppressCPU([](auto& o) -> auto& { return o._optSuppressCPU; });
inline constexpr OptionAccessor optRPNOutput([](auto& o) -> auto& { return o._optRPNOutput; });
inline constexpr OptionAccessor optRawOutput([](auto& o) -> auto& { return o._optRawOutput; });
inline constexpr OptionAccessor optOutputFormat([](auto& o) -> auto& {
  return o._optOutputFormat;
});
inline constexpr OptionAccessor optExtraOutputFormats([](auto& o) -> auto& {
  return o._optExtraOutputFormats;
});
inline constexpr OptionAccessor optLoadAddress([](auto& o) -> auto& { return o._optLoadAddress; });
inline constexpr OptionAccessor optMemoriesExpression([](auto& o) -> auto& {
  return o._optMemoriesExpression;
});
inline constexpr OptionAccessor optModules([](auto& o) -> auto& { return o._optModules; });
inline constexpr OptionAccessor optPort([](auto& o) -> auto& { return o._optPort; });
inline constexpr OptionAccessor optWebServer([](auto& o) -> auto& { return o._optWebServer; });
inline constexpr OptionAccessor optInterpreter([](auto& o) -> auto& { return o._optInterpreter; });
inline constexpr OptionAccessor optInitDB([](auto& o) -> auto& { return o._optInitDB; });
inline constexpr OptionAccessor optStorageFile([](auto& o) -> auto& { return o._optStorageFile; });
inline constexpr OptionAccessor optExecute([](auto& o) -> auto& { return o._optExecute; });
inline constexpr OptionAccessor optEndian([](auto& o) -> auto& { return o._optEndian; });
inline constexpr OptionAccessor optTTY([](auto& o) -> auto& { return o._optTTY; });
inline constexpr OptionAccessor optOnlyUnsignedImmediateRangeChecks([](auto& o) -> auto& {
  return o._optOnlyUnsignedImmediateRangeChecks;
});
inline constexpr OptionAccessor optAccessBankSFR([](auto& o) -> auto& {
  return o._optAccessBankSFR;
});
inline constexpr OptionAccessor optMpasmx([](auto& o) -> auto& { return o._optMpasmx; });
inline constexpr OptionAccessor optTrace([](auto& o) -> auto& { return o._optTrace; });
inline constexpr OptionAccessor optClangWarnings([](auto& o) -> auto& {
  return o._optClangWarnings;
});
inline constexpr OptionAccessor optClangDependency([](auto& o) -> auto& {
  return o._optClangDependency;
});
inline constexpr OptionAccessor optWarnIsError([](auto& o) -> auto& { return o._optWarnIsError; });
inline constexpr OptionAccessor optDeriveDataTypeable([](auto& o) -> auto& {
  return o._optDeriveDataTypeable;
});
inline constexpr OptionAccessor optOutputLattices([](auto& o) -> auto& {
  return o._optOutputLattices;
});
inline constexpr OptionAccessor optLiterateBurs([](auto& o) -> auto& {
  return o._optLiterateBurs;
});
inline constexpr OptionAccessor optSuppressNonTerminalGeneration([](auto& o) -> auto& {
  return o._optSuppressNonTerminalGeneration;
});
inline constexpr OptionAccessor optSuppressDecodeModule([](auto& o) -> auto& {
  return o._optSuppressDecodeModule;
});
inline constexpr OptionAccessor optUseDecodeDispatchPattern([](auto& o) -> auto& {
  return o._optUseDecodeDispatchPattern;
});
inline constexpr OptionAccessor optPartialCoverRelocations([](auto& o) -> auto& {
  return o._optPartialCoverRelocations;
});
inline constexpr OptionAccessor optFavourWiderMask([](auto& o) -> auto& {
  return o._optFavourWiderMask;
});
inline constexpr OptionAccessor optExtraIdentChars([](auto& o) -> auto& {
  return o._optExtraIdentChars;
});
inline constexpr OptionAccessor optNormalOpcodeSize([](auto& o) -> auto& {
  return o._optNormalOpcodeSize;
});
inline constexpr OptionAccessor optSuppressVectorSection([](auto& o) -> auto& {
  return o._optSuppressVectorSection;
});
inline constexpr OptionAccessor optSuppressDataInitTables([](auto& o) -> auto& {
  return o._optSuppressDataInitTables;
});
inline constexpr OptionAccessor optJDA([](auto& o) -> auto& { return o._optJDA; });
inline constexpr OptionAccessor optForceSwitchStraregty([](auto& o) -> auto& {
  return o._optForceSwitchStraregty;
});
inline constexpr OptionAccessor optPrefix([](auto& o) -> auto& { return o._optPrefix; });
inline constexpr OptionAccessor optProgramRoot([](auto& o) -> auto& { return o._optProgramRoot; });
inline constexpr OptionAccessor optProgramStart([](auto& o) -> auto& {
  return o._optProgramStart;
});
inline constexpr OptionAccessor optExtraRoots([](auto& o) -> auto& { return o._optExtraRoots; });
inline constexpr OptionAccessor optStopOnProgramRun([](auto& o) -> auto& {
  return o._optStopOnProgramRun;
});
inline constexpr OptionAccessor optTerminateOnExit([](auto& o) -> auto& {
  return o._optTerminateOnExit;
});
inline constexpr OptionAccessor optExitBreakpoint([](auto& o) -> auto& {
  return o._optExitBreakpoint;
});
inline constexpr OptionAccessor optHosted([](auto& o) -> auto& { return o._optHosted; });
inline constexpr OptionAccessor optExtraMemory([](auto& o) -> auto& { return o._optExtraMemory; });
inline constexpr OptionAccessor optVuzeRam([](auto& o) -> auto& { return o._optVuzeRam; });
inline constexpr OptionAccessor optDoubleSize([](auto& o) -> auto& { return o._optDoubleSize; });
inline constexpr OptionAccessor optLogging([](auto& o) -> auto& { return o._optLogging; });
inline constexpr OptionAccessor optLoggingToFile([](auto& o) -> auto& {
  return o._optLoggingToFile;
});
inline constexpr OptionAccessor optLoggingOverwrite([](auto& o) -> auto& {
  return o._optLoggingOverwrite;
});
inline constexpr OptionAccessor optBatch([](auto& o) -> auto& { return o._optBatch; });
inline constexpr OptionAccessor optWeakSymbols([](auto& o) -> auto& { return o._optWeakSymbols; });
inline constexpr OptionAccessor optNoPostIncRewrites([](auto& o) -> auto& {
  return o._optNoPostIncRewrites;
});
inline constexpr OptionAccessor optCharIsSigned([](auto& o) -> auto& {
  return o._optCharIsSigned;
});
inline constexpr OptionAccessor optOptimizeLevel([](auto& o) -> auto& {
  return o._optOptimizeLevel;
});
inline constexpr OptionAccessor optNoSecondaries([](auto& o) -> auto& {
  return o._optNoSecondaries;
});
inline constexpr OptionAccessor optVerbose([](auto& o) -> auto& { return o._optVerbose; });
inline constexpr OptionAccessor optOverride([](auto& o) -> auto& { return o._optOverride; });
inline constexpr OptionAccessor optCrossReference([](auto& o) -> auto& {
  return o._optCrossReference;
});
inline constexpr OptionAccessor optRTAttr([](auto& o) -> auto& { return o._optRTAttr; });
inline constexpr OptionAccessor optTarget([](auto& o) -> auto& { return o._optTarget; });
inline constexpr OptionAccessor optTargetSpecified([](auto& o) -> auto& {
  return o._optTargetSpecified;
});
inline constexpr OptionAccessor optNoPPUMultiplier([](auto& o) -> auto& {
  return o._optNoPPUMultiplier;
});
inline constexpr OptionAccessor optClangOptions([](auto& o) -> auto& {
  return o._optClangOptions;
});
inline constexpr OptionAccessor optParallel([](auto& o) -> auto& { return o._optParallel; });
inline constexpr OptionAccessor optEnableAttribute([](auto& o) -> auto& {
  return o._optEnableAttribute;
});
inline constexpr OptionAccessor optSemiHosting([](auto& o) -> auto& { return o._optSemiHosting; });
inline constexpr OptionAccessor optStackSize([](auto& o) -> auto& { return o._optStackSize; });
inline constexpr OptionAccessor optCStackSize([](auto& o) -> auto& { return o._optCStackSize; });
inline constexpr OptionAccessor optSStackSize([](auto& o) -> auto& { return o._optSStackSize; });
inline constexpr OptionAccessor optHeapSize([](auto& o) -> auto& { return o._optHeapSize; });
inline constexpr OptionAccessor optTargetRemote([](auto& o) -> auto& {
  return o._optTargetRemote;
});
inline constexpr OptionAccessor optSerialSpeed([](auto& o) -> auto& { return o._optSerialSpeed; });
inline constexpr OptionAccessor optCopyInitialize([](auto& o) -> auto& {
  return o._optCopyInitialize;
});
inline constexpr OptionAccessor optNoCopyInitialize([](auto& o) -> auto& {
  return o._optNoCopyInitialize;
});
inline constexpr OptionAccessor optHunkMaxSize([](auto& o) -> auto& { return o._optHunkMaxSize; });
inline constexpr OptionAccessor optNoAutomaticPlacementRules([](auto& o) -> auto& {
  return o._optNoAutomaticPlacementRules;
});
inline constexpr OptionAccessor optRawMultipleMemories([](auto& o) -> auto& {
  return o._optRawMultipleMemories;
});
inline constexpr OptionAccessor optNoMergeRawMemories([](auto& o) -> auto& {
  return o._optNoMergeRawMemories;
});
inline constexpr OptionAccessor optForceOutput([](auto& o) -> auto& { return o._optForceOutput; });
inline constexpr OptionAccessor optNoAutoLibraries([](auto& o) -> auto& {
  return o._optNoAutoLibraries;
});
inline constexpr OptionAccessor optSemiHostRoot([](auto& o) -> auto& {
  return o._optSemiHostRoot;
});
inline constexpr OptionAccessor optNoTreeShake([](auto& o) -> auto& { return o._optNoTreeShake; });
inline constexpr OptionAccessor optSupervisorRun([](auto& o) -> auto& {
  return o._optSupervisorRun;
});
inline constexpr OptionAccessor optBoard([](auto& o) -> auto& { return o._optBoard; });
inline constexpr OptionAccessor optAmigaFD([](auto& o) -> auto& { return o._optAmigaFD; });
inline constexpr OptionAccessor optAmigaNDKroot([](auto& o) -> auto& {
  return o._optAmigaNDKroot;
});
inline constexpr OptionAccessor optNoAmigaNDK([](auto& o) -> auto& { return o._optNoAmigaNDK; });
inline constexpr OptionAccessor optInitializeLargeData([](auto& o) -> auto& {
  return o._optInitializeLargeData;
});
inline constexpr OptionAccessor optPascalStrings([](auto& o) -> auto& {
  return o._optPascalStrings;
});
inline constexpr OptionAccessor optAlignFunctions([](auto& o) -> auto& {
  return o._optAlignFunctions;
});
inline constexpr OptionAccessor fileArguments([](auto& o) -> auto& { return o._fileArguments; });

} // namespace vornale::common::options
