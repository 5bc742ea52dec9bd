#pragma once
// The record of every setting a command line can make, for every tool of the
// code base, with its defaults. A program starts from `defaultOptions` for
// its target's default core, applies one update per option given, appends its
// file arguments and hands the finished record to its action. Fields that no
// option of the six programs writes keep their defaults.
//
// The record is generic over the core type, the processor-variant
// enumeration of the tool's target, held by `_optCore`. Extension flags are
// held by ordinal, so the record needs no parameter for their type.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common::options {

inline constexpr std::string_view defaultProgramRoot = "__program_root_section";
inline constexpr std::string_view defaultProgramStart = "__program_start";

template <typename Core> struct Options {
  // Copies, moves and the destructor are defined below the record, out of
  // line, so that a target can compile them once for its core.
  Options() = default;
  Options(const Options& other);
  Options(Options&& other) noexcept;
  Options& operator=(const Options& other);
  Options& operator=(Options&& other) noexcept;
  ~Options();

  std::vector<std::string> _optFoundErrors;
  // Directory for list files.
  std::optional<FilePath> _optListDirectory;
  bool _optNoListHeader = false;
  // -l names it after the input, --list-file explicitly.
  std::optional<GenerateFile> _optListFile;
  // The assembly source file to generate.
  std::optional<GenerateFile> _optGenerateSourceFile;
  std::optional<FilePath> _optOutputFile;
  // The RPN compiler generates a function address table entry.
  bool _optFAT = true;
  // Private program barcode.
  bool _optPrivate = false;
  // Barcode paper size.
  PaperSize _optMedia = PaperSize::A4;
  // Global labels whose XEQ calls stay plain calls instead of XROM calls.
  std::vector<std::string> _optXEQROM;
  // Verify the checksum of each ROM page.
  bool _optVerifyChecksums = false;
  // The module tool's extract and summary switches, in the order applied.
  std::vector<ModuleOutputSelection> _optModuleExtract;
  // Base name of export files.
  std::optional<FilePath> _optExportsFile;
  // Include directories, in command-line order.
  std::vector<FilePath> _optInclude;
  std::vector<FilePath> _optIncludeSystem;
  std::vector<FilePath> _optIncludeSystemAfter;
  bool _optDebugInfo = false;
  bool _optPreprocessOnly = false;
  bool _optPrintMacroDefinitions = false;
  // Predefined macros and macros to undefine.
  std::vector<std::string> _optDefine;
  std::vector<std::string> _optUndefine;
  // The Ravivo tool: first page to load at, pages to leave available,
  // signature file, board variant and lower-case page numbers.
  std::int64_t _optStartPage = 8;
  std::vector<std::int64_t> _optLockPages;
  std::optional<FilePath> _optSignature;
  Ravivo _optRavivoModule = Ravivo::Ravivo41;
  bool _optLowercase = false;
  std::optional<FilePath> _optModPath;
  // The selected core; _optCoreSpecified tells an explicit --core apart.
  Core _optCore{};
  bool _optCoreSpecified = false;
  // The ordinals of the tool's extension flags.
  std::set<std::int64_t> _optExtensions;
  std::optional<std::int64_t> _optCode;
  std::optional<CodeModel> _optCodeModel;
  std::optional<DataModel> _optDataModel;
  std::optional<std::int64_t> _optDataSlot;
  std::optional<std::int64_t> _optCodeSlot;
  bool _optNoPowerOf2 = false;
  std::vector<std::string> _optSuppressMemberTerminals;
  bool _optAddressModeTerminals = false;
  bool _optTopologicalTryOrder = false;
  std::optional<std::int64_t> _optFetchSize;
  std::vector<std::string> _optSuppressCPU;
  // The RPN compiler reads a .raw file and writes RPN source, or writes .raw.
  bool _optRPNOutput = false;
  bool _optRawOutput = false;
  // The linker's output format and the further formats beside ELF/DWARF.
  std::optional<OutputFormat> _optOutputFormat;
  std::vector<OutputFormat> _optExtraOutputFormats;
  // Load address for the prg format.
  std::optional<std::uint64_t> _optLoadAddress;
  // Extracts the list of memory descriptions from the linker rules file.
  std::string _optMemoriesExpression = "memories";
  // Module files the debugger loads.
  std::vector<FilePath> _optModules;
  // The debugger's web server.
  std::int64_t _optPort = 8080;
  bool _optWebServer = true;
  Interpreter _optInterpreter = Interpreter::Console;
  // Absent: no initialisation file is read.
  std::optional<InitDB> _optInitDB = InitDB::InitDB;
  // Where the simulator saves the calculator state.
  FilePath _optStorageFile;
  // Debugger commands to execute.
  std::vector<std::string> _optExecute;
  std::optional<translator::clang::Endian> _optEndian;
  // Terminal of the program being debugged.
  std::optional<std::string> _optTTY;
  bool _optOnlyUnsignedImmediateRangeChecks = false;
  std::int64_t _optAccessBankSFR = 128;
  // The Ravivo tool writes its regular (MPASMX) sources.
  bool _optMpasmx = true;
  std::vector<TraceKey> _optTrace;
  // Warning and dependency-output options handed to the preprocessor.
  std::vector<std::string> _optClangWarnings;
  std::vector<std::string> _optClangDependency;
  bool _optWarnIsError = false;
  bool _optDeriveDataTypeable = false;
  bool _optOutputLattices = false;
  bool _optLiterateBurs = false;
  bool _optSuppressNonTerminalGeneration = false;
  bool _optSuppressDecodeModule = false;
  std::optional<std::string> _optUseDecodeDispatchPattern;
  bool _optPartialCoverRelocations = false;
  bool _optFavourWiderMask = false;
  std::string _optExtraIdentChars;
  std::optional<std::int64_t> _optNormalOpcodeSize;
  // Discard generated interrupt vector sections; generate no data_init_table.
  bool _optSuppressVectorSection = false;
  bool _optSuppressDataInitTables = false;
  // The Nut assembler uses the JDA mnemonic set.
  bool _optJDA = false;
  std::optional<SwitchStrategy> _optForceSwitchStraregty;
  // Prefix of the assembler labels that the RPN compiler creates.
  std::string _optPrefix;
  // The linker's program root point, the program start symbol and further
  // root symbols.
  std::string _optProgramRoot{defaultProgramRoot};
  std::string _optProgramStart{defaultProgramStart};
  std::vector<std::string> _optExtraRoots;
  // The debugger: stop as soon as the program starts, end when it exits,
  // break at exit() to detect its termination.
  bool _optStopOnProgramRun = false;
  bool _optTerminateOnExit = false;
  bool _optExitBreakpoint = false;
  // Hosted or embedded initialisation, overriding the target's kind.
  std::optional<bool> _optHosted;
  // Further memory ranges for the simulator.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> _optExtraMemory;
  // RAM in the 400-FFF range (VUZE-style RAM).
  bool _optVuzeRam = false;
  // Sizes of the C double and long double types.
  BitSize _optDoubleSize{32};
  BitSize _optLongDoubleSize{64};
  // Logging from the start, to a file, overwriting it.
  bool _optLogging = false;
  std::optional<FilePath> _optLoggingToFile;
  bool _optLoggingOverwrite = false;
  // Exit after processing the options.
  bool _optBatch = false;
  // Make all public symbols weak.
  bool _optWeakSymbols = false;
  bool _optNoPostIncRewrites = false;
  std::optional<bool> _optCharIsSigned;
  // Absent when no optimiser option was given (see optimizeSettings).
  std::optional<OptLevel> _optOptimizeLevel;
  // Do not look for secondary FATs.
  bool _optNoSecondaries = false;
  Verbosity _optVerbose = Verbosity::NormalOutput;
  // Symbols of archive libraries to treat as weak.
  std::set<std::string> _optOverride;
  // Cross reference and map information in the list file.
  bool _optCrossReference = true;
  // Runtime attributes as (name, value) pairs.
  std::vector<std::pair<std::string, std::string>> _optRTAttr;
  // The target system; _optTargetSpecified tells an explicit --target apart.
  Target _optTarget = Target::TargetEmbedded;
  bool _optTargetSpecified = false;
  bool _optNoPPUMultiplier = false;
  std::vector<std::string> _optClangOptions;
  // Number of parallel threads.
  std::optional<std::int64_t> _optParallel;
  std::vector<Qualifier> _optEnableAttribute;
  // Debug stubs for semihosting.
  bool _optSemiHosting = false;
  // Stack, C stack, supervisor stack and heap sizes overriding the rules file.
  std::optional<std::uint64_t> _optStackSize;
  std::optional<std::uint64_t> _optCStackSize;
  std::optional<std::uint64_t> _optSStackSize;
  std::optional<std::uint64_t> _optHeapSize;
  std::optional<FilePath> _optTargetRemote;
  // The serial line's speed in baud.
  std::int64_t _optSerialSpeed = 115200;
  // Sections to initialise, and not to initialise, by copying.
  std::vector<std::string> _optCopyInitialize;
  std::vector<std::string> _optNoCopyInitialize;
  std::optional<std::uint64_t> _optHunkMaxSize;
  // The linker: add no placement rules, allow several memories for raw
  // formats, never merge raw memories, write output despite some errors,
  // add no runtime libraries.
  bool _optNoAutomaticPlacementRules = false;
  bool _optRawMultipleMemories = false;
  bool _optNoMergeRawMemories = false;
  bool _optForceOutput = false;
  bool _optNoAutoLibraries = false;
  // Root directory of the debugger's semihosting.
  std::optional<FilePath> _optSemiHostRoot;
  // Keep unused section fragments.
  bool _optNoTreeShake = false;
  bool _optSupervisorRun = false;
  std::optional<Board> _optBoard;
  std::vector<FilePath> _optAmigaFD;
  std::optional<FilePath> _optAmigaNDKroot;
  bool _optNoAmigaNDK = false;
  // Initialise data areas that span 64K boundaries.
  bool _optInitializeLargeData = false;
  bool _optPascalStrings = false;
  // Alignment of the start of functions.
  std::optional<std::uint64_t> _optAlignFunctions;
  // The input files of the command line, in command-line order.
  std::vector<FilePath> _fileArguments;

  friend bool operator==(const Options&, const Options&) = default;
};

template <typename Core> Options<Core>::Options(const Options& other) = default;
template <typename Core> Options<Core>::Options(Options&& other) noexcept = default;
template <typename Core> Options<Core>& Options<Core>::operator=(const Options& other) = default;
template <typename Core>
Options<Core>& Options<Core>::operator=(Options&& other) noexcept = default;
template <typename Core> Options<Core>::~Options() = default;

// Every default, with `core` selected.
template <typename Core> Options<Core> defaultOptions(Core core) {
  Options<Core> options;
  options._optCore = core;
  return options;
}

// The optimiser settings in effect.
template <typename Core> const OptLevel& optimizeSettings(const Options<Core>& options) {
  return options._optOptimizeLevel ? *options._optOptimizeLevel : defaultOptimize;
}

// The name the user gave for a generated file, if any.
std::optional<FilePath> generateFile(const std::optional<GenerateFile>& file);

template <typename Core> Options<Core> addFileArgument(FilePath file, Options<Core> options) {
  options._fileArguments.push_back(std::move(file));
  return options;
}

template <typename Core>
Options<Core> addFileArguments(const std::vector<FilePath>& files, Options<Core> options) {
  options._fileArguments.insert(options._fileArguments.end(), files.begin(), files.end());
  return options;
}

} // namespace vornale::common::options
