#pragma once
// The value types of the option settings: the enumerations whose display
// texts users type on the command line and read in help texts, the optimiser
// settings and the naming choice of generated files.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vornale::common::options {

// A text naming a file or directory.
using FilePath = std::string;

// The target system of the program being built.
enum class Target : std::uint8_t {
  TargetEmbedded,
  TargetCX16,
  TargetC64,
  TargetAmiga,
  TargetC256,
  TargetA2560U,
  TargetA2560K,
  TargetMega65,
  TargetSNES,
  TargetTOS,
  TargetSpectrumNext,
  TargetF256,
  TargetOS9,
};

enum class CodeModel : std::uint8_t {
  CodeModelNear,
  CodeModelFar,
  CodeModelPlain,
  CodeModelSmall,
  CodeModelLarge,
  CodeModelBanked,
  CodeModelCompact,
};

enum class DataModel : std::uint8_t {
  DataModelNear,
  DataModelFar,
  DataModelFarOnly,
  DataModelHuge,
  DataModelTiny,
  DataModelSmall,
  DataModelMedium,
  DataModelLarge,
};

// The Ravivo module board onto which module pages are laid out.
enum class Ravivo : std::uint8_t { Ravivo41, RavivoD, DoR64 };

enum class Board : std::uint8_t { HB68K08, C256U, A2560U, A2560K };

enum class DriverVariant : std::uint8_t { Simulator, GDBServer };

// The message level.
enum class Verbosity : std::uint8_t { NormalOutput, Verbose, Silent };

// The paper size of barcode output.
enum class PaperSize : std::uint8_t { A4, Letter };

// The debugger's command interpreter.
enum class Interpreter : std::uint8_t { MI, Console };

// Which debugger initialisation files are read: all, or the local one only.
enum class InitDB : std::uint8_t { InitDB, InitDBLocal };

// The outputs of the module tool that a switch selects or deselects.
enum class ModuleOutput : std::uint8_t {
  ModuleDescriptor,
  ModuleExport,
  ModulePages,
  ModuleSummary
};

// The optimisation goal.
enum class OptKind : std::uint8_t { OptSpace, OptSpeed };

// How a switch statement is lowered.
enum class SwitchStrategy : std::uint8_t { IfElseSwitch, JumpTableSwitch, ValueTableSwitch };

// The image formats the linker writes beside its executable.
enum class OutputFormat : std::uint8_t {
  IntelHex,
  SREC,
  S19,
  S28,
  S37,
  Raw,
  PRG,
  PGZ,
  Hunk,
  TOS,
  Mod1File,
  Mod2File,
};

// The trace switches of the compiler back end.
enum class TraceKey : std::uint8_t {
  TraceRegAllocator,
  TraceRegInterferernceBuild,
  TraceBursLabel,
  TraceInterferenceGraph,
  TraceFrontEndTrees,
  TraceBreakoutTrees,
  TraceCanonicalTrees,
  TraceInlineTrees,
  TraceSSAFormTrees,
  TraceReferenceFormTrees,
  TraceDOMTrees,
  TraceRegVars,
  TraceRegVarsBackOff,
  TraceBackOffRefStackVar,
  TraceStack,
  TraceVarLive,
  TraceVarInterference,
  TraceRegClassTrees,
  TraceSummaryTrees,
  TracePostIncTrees,
  TraceVarIdentSSA,
  TraceLiveDead,
  TraceValueContext,
  TraceStreamAST,
};

// One module-tool output, selected (a switch without the prefix no-) or
// deselected (a switch with it).
struct ModuleOutputSelection {
  bool selected;
  ModuleOutput output;
  friend bool operator==(const ModuleOutputSelection&, const ModuleOutputSelection&) = default;
};

// How a generated file is named: after the input file, or explicitly.
struct WithBaseName {
  friend bool operator==(const WithBaseName&, const WithBaseName&) = default;
};
struct WithThisName {
  FilePath name;
  friend bool operator==(const WithThisName&, const WithThisName&) = default;
};
using GenerateFile = std::variant<WithBaseName, WithThisName>;

// Applies `f` to the name an explicit choice carries; WithBaseName stays.
template <typename F> GenerateFile mapGenerateFile(F&& f, const GenerateFile& file) {
  if (const auto* explicitName = std::get_if<WithThisName>(&file))
    return WithThisName{std::forward<F>(f)(explicitName->name)};
  return file;
}

// Replaces the name an explicit choice carries; WithBaseName stays.
GenerateFile replaceGenerateFile(const FilePath& name, const GenerateFile& file);

inline constexpr std::pair<std::int64_t, std::int64_t> defaultInlineCostLimit = {20, 10};

// The optimiser settings.
struct OptLevel {
  std::int64_t optLevel = 0;
  OptKind optKind = OptKind::OptSpace;
  bool optNoCrossCall = false;
  bool optNoInterproceduralCrossJump = false;
  bool optNoInline = false;
  bool optAlwaysInline = false;
  bool optOnlyMarkForInline = false;
  bool optStrongInline = false;
  bool optInlineMatchCustomTextSection = false;
  std::pair<std::int64_t, std::int64_t> optInlineCostLimit = defaultInlineCostLimit;
  bool optNoLiftCallParameters = false;
  friend bool operator==(const OptLevel&, const OptLevel&) = default;
};

// The settings in effect when no optimiser option was given.
inline constexpr OptLevel defaultOptimize{};

// The level in decimal, followed by "-speed" when optimising for speed.
void showsPrec(std::string& out, int prec, const OptLevel& level);

} // namespace vornale::common::options

namespace vornale::common {

template <> struct EnumInfo<options::Target> {
  static constexpr std::string_view typeName = "Target";
  static constexpr std::array<std::string_view, 13> names = {
      "embedded/ROM", "CX16", "C64", "Amiga",        "C256", "A2560U", "A2560K",
      "MEGA65",       "SNES", "TOS", "SpectrumNext", "F256", "OS9"};
};

template <> struct EnumInfo<options::CodeModel> {
  static constexpr std::string_view typeName = "CodeModel";
  static constexpr std::array<std::string_view, 7> names = {"near",  "far",    "plain",  "small",
                                                            "large", "banked", "compact"};
};

template <> struct EnumInfo<options::DataModel> {
  static constexpr std::string_view typeName = "DataModel";
  static constexpr std::array<std::string_view, 8> names = {"near", "far",   "far-only", "huge",
                                                            "tiny", "small", "medium",   "large"};
};

template <> struct EnumInfo<options::Ravivo> {
  static constexpr std::string_view typeName = "Ravivo";
  static constexpr std::array<std::string_view, 3> names = {"Ravivo-41", "Ravivo-D", "DoR-64"};
};

template <> struct EnumInfo<options::Board> {
  static constexpr std::string_view typeName = "Board";
  static constexpr std::array<std::string_view, 4> names = {"HB68K08", "C256U", "A2560U", "A2560K"};
};

template <> struct EnumInfo<options::DriverVariant> {
  static constexpr std::string_view typeName = "DriverVariant";
  static constexpr std::array<std::string_view, 2> names = {"Simulator", "GDBServer"};
};

template <> struct EnumInfo<options::Verbosity> {
  static constexpr std::string_view typeName = "Verbosity";
  static constexpr std::array<std::string_view, 3> names = {"NormalOutput", "Verbose", "Silent"};
};

template <> struct EnumInfo<options::PaperSize> {
  static constexpr std::string_view typeName = "PaperSize";
  static constexpr std::array<std::string_view, 2> names = {"A4", "Letter"};
};

template <> struct EnumInfo<options::Interpreter> {
  static constexpr std::string_view typeName = "Interpreter";
  static constexpr std::array<std::string_view, 2> names = {"MI", "Console"};
};

template <> struct EnumInfo<options::InitDB> {
  static constexpr std::string_view typeName = "InitDB";
  static constexpr std::array<std::string_view, 2> names = {"InitDB", "InitDBLocal"};
};

template <> struct EnumInfo<options::ModuleOutput> {
  static constexpr std::string_view typeName = "ModuleOutput";
  static constexpr std::array<std::string_view, 4> names = {"ModuleDescriptor", "ModuleExport",
                                                            "ModulePages", "ModuleSummary"};
};

template <> struct EnumInfo<options::OptKind> {
  static constexpr std::string_view typeName = "OptKind";
  static constexpr std::array<std::string_view, 2> names = {"OptSpace", "OptSpeed"};
};

template <> struct EnumInfo<options::SwitchStrategy> {
  static constexpr std::string_view typeName = "SwitchStrategy";
  static constexpr std::array<std::string_view, 3> names = {"IfElseSwitch", "JumpTableSwitch",
                                                            "ValueTableSwitch"};
};

// The names are the words the linker's command line selects a format by.
template <> struct EnumInfo<options::OutputFormat> {
  static constexpr std::string_view typeName = "OutputFormat";
  static constexpr std::array<std::string_view, 12> names = {
      "intel-hex", "S-record", "S19",  "S28", "S37",  "raw",
      "prg",       "pgz",      "hunk", "tos", "MOD1", "MOD2"};
};

template <> struct EnumInfo<options::TraceKey> {
  static constexpr std::string_view typeName = "TraceKey";
  static constexpr std::array<std::string_view, 24> names = {
      "TraceRegAllocator",    "TraceRegInterferernceBuild",
      "TraceBursLabel",       "TraceInterferenceGraph",
      "TraceFrontEndTrees",   "TraceBreakoutTrees",
      "TraceCanonicalTrees",  "TraceInlineTrees",
      "TraceSSAFormTrees",    "TraceReferenceFormTrees",
      "TraceDOMTrees",        "TraceRegVars",
      "TraceRegVarsBackOff",  "TraceBackOffRefStackVar",
      "TraceStack",           "TraceVarLive",
      "TraceVarInterference", "TraceRegClassTrees",
      "TraceSummaryTrees",    "TracePostIncTrees",
      "TraceVarIdentSSA",     "TraceLiveDead",
      "TraceValueContext",    "TraceStreamAST"};
};

} // namespace vornale::common
