// Loading a program into the session: the driver loads it, its debug
// information reaches every place that depends on it, and the breakpoints
// that belong to the program (exit and semihosting) are armed with its
// semihosting handler in one transaction, so that the target side never
// sees the old program's together with the new one's. And raw images
// copied into target memory.

#include "debugger/kernel/state_load.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "debugger/kernel/code_space.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/rpn_steps.hpp"
#include "debugger/kernel/state_internal.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/symbols/source_file.hpp"
#include "debugger/target/breakpoint_revalidation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

// Larger images are refused before they are read: the Nut's whole code
// space is far smaller.
constexpr std::uintmax_t imageSizeLimit = std::uintmax_t{1} << 20;

// The program's exit or semihosting breakpoint at the symbol's address.
Breakpoint specialBreakpoint(BPId id, const FullAddress& address, const common::Symbol& symbol) {
  Breakpoint breakpoint;
  breakpoint.bpId = id;
  breakpoint.bpAddress = address;
  breakpoint.bpActive = true;
  breakpoint.bpKeepStatus = BreakpointKeepStatus::BreakpointKeep;
  breakpoint.bpOriginalLocation =
      std::make_shared<const LocationDesc>(LocationDesc{SymbolLocation{symbol}});
  return breakpoint;
}

std::optional<FullAddress> symbolAt(const ProgramDebugInfo& debugInfo,
                                    const common::Symbol& symbol) {
  const auto entry = debugInfo._symbolAddress(symbol);
  if (!entry)
    return std::nullopt;
  return entry->address;
}

// The cores' lookup of the program's symbols; finds nothing without a
// program.
target::SymbolResolver symbolResolver(std::shared_ptr<const ProgramDebugInfo> debugInfo) {
  return [debugInfo = std::move(debugInfo)](const common::Symbol& symbol)
             -> std::optional<std::tuple<FullAddress, translator::SymbolBinding,
                                         std::optional<translator::SymbolType>>> {
    if (!debugInfo)
      return std::nullopt;
    const auto entry = debugInfo->_symbolAddress(symbol);
    if (!entry)
      return std::nullopt;
    return std::tuple{entry->address, entry->binding, entry->type};
  };
}

// The address of a line as the debug information being installed (null:
// none) finds it: a line breakpoint follows the program just loaded, not
// the one it was set in.
target::LineResolver lineAddressFinder(std::shared_ptr<const ProgramDebugInfo> debugInfo) {
  return [debugInfo = std::move(debugInfo)](
             const std::string& file,
             std::int64_t line) -> std::expected<std::vector<FullAddress>, std::string> {
    if (!debugInfo || !*debugInfo->_sourceLineInfo)
      return std::unexpected("no debugging information loaded");
    return info::findAddress(*debugInfo->_sourceFiles, **debugInfo->_sourceLineInfo, file, line);
  };
}

void setSymbolLookupOfCores(const target::Driver& driver, const target::SymbolResolver& lookup) {
  const target::Cores cores =
      atomically([&](Transaction& tx) { return target::getCores(tx, driver); });
  for (const auto& [number, core] : cores)
    driver.setSymbolLookup(lookup, core);
}

Location sourceUnchanged(const Location& location) { return location; }

// The location upgrades of a program without line information: the function
// its symbols name, as a caller's frame names it; none without symbols.
std::pair<target::SourceUpgrade, target::DisassemblyUpgrade>
functionUpgrades(const std::shared_ptr<const ProgramDebugInfo>& debugInfo) {
  if (!debugInfo || !debugInfo->_sourceLocationFunction)
    return {sourceUnchanged, target::noUpgradeWithDisasm};
  const auto named = [debugInfo](const Location& location) {
    return debugInfo->_sourceLocationFunction(location);
  };
  return {named, [named](const target::Driver&, const target::Core&, const Location& location) {
            return named(location);
          }};
}

// The load's changes to the breakpoint table, the inferior and the
// semihosting slot, in one transaction. `semiHosting` is null when the
// program has no semihosting breakpoint.
void armProgramBreakpoints(const target::Driver& driver, const ProgramDebugInfo& debugInfo,
                           bool exitBreakpoint,
                           std::shared_ptr<const target::ExecutableHandle> executable,
                           std::shared_ptr<const target::SemiHosting> semiHosting,
                           const std::optional<FullAddress>& debugBreak) {
  const std::optional<FullAddress> stubExit =
      exitBreakpoint ? symbolAt(debugInfo, stubExitSymbol()) : std::nullopt;
  atomically([&](Transaction& tx) {
    target::executableLoaded(tx, driver, executable);
    target::clearSpecialBreakpoints(tx, driver);
    target::setVisitSemiHostingBreakpoint(tx, driver, semiHosting);
    if (stubExit)
      target::addSpecialBreakpoint(tx, driver,
                                   specialBreakpoint(BPExit{}, *stubExit, stubExitSymbol()));
    if (semiHosting)
      target::addSpecialBreakpoint(
          tx, driver, specialBreakpoint(BPSemiHosting{}, *debugBreak, debugBreakSymbol()));
    target::bpsUpdated(tx, driver);
  });
}

// The semihosting handler of a program with `_DebugBreak` at the address.
std::expected<target::SemiHosting, std::string>
semiHostingAt(const DebuggerConfig& config, const LoadServices& services,
              const translator::target::nut::NutOptions& options, const KernelState& state,
              const ProgramDebugInfo& debugInfo, const FullAddress& debugBreak) {
  if (!services.newSemiHosting)
    return std::unexpected("semihosting is not available");
  return services.newSemiHosting(options._optSemiHostRoot, config, *state._driver, debugInfo,
                                 basicLocation(debugBreak), state._semiHostingState);
}

LoadOutcome unloadExecutable(const DebuggerConfig& config, const LoadServices& services,
                             const KernelState& state, bool symbols) {
  const target::Driver& driver = *state._driver;
  driver.unloadExecutable(state._executable ? std::optional(*state._executable) : std::nullopt);
  atomically([&](Transaction& tx) {
    target::executableLoaded(tx, driver, nullptr);
    target::clearSpecialBreakpoints(tx, driver);
    target::setVisitSemiHostingBreakpoint(tx, driver, nullptr);
    target::bpsUpdated(tx, driver);
  });
  const KernelState unloaded = symbols ? installDebugInfo(config, services, nullptr, state) : state;
  return {{}, withField<&KernelState::_executable>(unloaded, nullptr)};
}

LoadOutcome loadExecutable(const DebuggerConfig& config, const LoadServices& services,
                           const translator::target::nut::NutOptions& options,
                           const KernelState& state, const std::string& path) {
  const target::Driver& driver = *state._driver;
  const EnvironmentDirectories directories = environmentDirectories(state);
  const SearchPath searchPath = requiredSetting<Directories>(state, "executableFile").value;
  const info::AddSourceFile addSourceFile =
      [searchPath](const EnvironmentDirectories& env, bool macroFlag, const std::string& language,
                   const info::SourceFiles& files, const std::string& name,
                   const std::string& directory) {
        return info::addSourceFile(searchPath, env, macroFlag, language, files, name, directory);
      };
  auto loaded =
      driver.loadExecutable(state._executable ? std::optional(*state._executable) : std::nullopt,
                            path, addSourceFile, directories);
  if (!loaded)
    return {std::unexpected(std::move(loaded.error())), state};
  const auto executable =
      std::make_shared<const target::ExecutableHandle>(std::move(loaded->handle));
  const std::shared_ptr<const ProgramDebugInfo> debugInfo = std::move(loaded->debugInfo);
  const KernelState installed = installDebugInfo(config, services, debugInfo, state);

  // Sections that could not be read, and a handler that cannot be built,
  // leave the program loaded (the latter without its semihosting
  // breakpoint, so that no breakpoint of the old program stays); their
  // messages are the load's warnings.
  LoadWarnings warnings;
  if (loaded->warning)
    warnings.push_back(std::move(*loaded->warning));
  std::shared_ptr<const target::SemiHosting> semiHosting;
  const std::optional<FullAddress> debugBreak = symbolAt(*debugInfo, debugBreakSymbol());
  if (debugBreak) {
    auto handler = semiHostingAt(config, services, options, state, *debugInfo, *debugBreak);
    if (handler)
      semiHosting = std::make_shared<const target::SemiHosting>(std::move(*handler));
    else
      warnings.push_back(std::move(handler.error()));
  }
  armProgramBreakpoints(driver, *debugInfo, options._optExitBreakpoint, executable, semiHosting,
                        debugBreak);
  return {std::move(warnings), withField<&KernelState::_executable>(installed, executable)};
}

} // namespace

LoadOutcome executableFile(const DebuggerConfig& config, const LoadServices& services,
                           const translator::target::nut::NutOptions& options,
                           const KernelState& state, bool symbols,
                           const std::optional<std::string>& path) {
  if (!path)
    return unloadExecutable(config, services, state, symbols);
  try {
    return loadExecutable(config, services, options, state, *path);
  } catch (const common::IOFailure& failure) {
    return {std::unexpected(std::string(failure.what())), state};
  }
}

KernelState autoLanguage(const KernelState& state, common::Language language) {
  atomically([&](Transaction& tx) {
    state._notificationChannel->write(
        tx, {interaction::noToken, interaction::SetSourceLanguage{language}});
  });
  const auto stored = state._parameters->find(parameterKey(ParamLanguage{}));
  if (stored == state._parameters->end() ||
      !std::holds_alternative<ParamLanguage>(stored->second) ||
      !std::holds_alternative<Auto<common::Language>>(
          std::get<ParamLanguage>(stored->second).value))
    return state;
  return storeParameter(ParamLanguage{Auto<common::Language>{language}}, state).second;
}

KernelState installDebugInfo(const DebuggerConfig& config, const LoadServices& services,
                             const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
                             const KernelState& state) {
  const target::Driver& driver = *state._driver;
  const KernelState withLanguage =
      debugInfo ? autoLanguage(state, *debugInfo->_sourceLanguage) : state;
  // Only a program with line information shows source lines at a stop.
  const bool withLines = debugInfo && *debugInfo->_sourceLineInfo;
  auto [source, withDisassembly] =
      withLines ? stopLocationUpgrades(services.disassembly, config, debugInfo,
                                       sourceLineCounts(withLanguage))
                : functionUpgrades(debugInfo);
  atomically([&](Transaction& tx) {
    target::setSourceLocationLookup(tx, driver, std::move(source), std::move(withDisassembly));
    target::setRendezvousDebugInfo(tx, driver, debugInfo);
  });

  std::optional<target::SymbolAddressLookup> symbolLookup;
  if (debugInfo)
    symbolLookup = [debugInfo](const common::Symbol& symbol) {
      return symbolBreakpointAddresses(debugInfo.get(), symbol);
    };
  // A breakpoint is refused past the code space, in a bank that the new
  // program's page does not hold and on its RPN steps as at its creation.
  const target::ReachabilityCheck unreachable = [&](const std::vector<FullAddress>& addresses) {
    if (auto outside = codeSpaceRefusal(config, addresses))
      return outside;
    if (auto absent = bankRefusal(config, driver, addresses))
      return absent;
    return rpnStepsRefusal(config, driver, debugInfo.get(), addresses);
  };
  target::revalidateBreakpointExpressions(services.expressions, config, driver, symbolLookup,
                                          currentEndian(state), lineAddressFinder(debugInfo),
                                          unreachable);

  setSymbolLookupOfCores(driver, symbolResolver(debugInfo));

  KernelState installed = withField<&KernelState::_debugInfo>(withLanguage, debugInfo);
  return debugInfo ? autoEndianness(debugInfo.get(), std::move(installed)) : installed;
}

void renameStoppedThreads(const DebuggerConfig& config, const KernelState& state) {
  const target::Driver& driver = *state._driver;
  const auto [threads, cores] = atomically([&](Transaction& tx) {
    return std::pair{driver.rendezvous->threadMap.read(tx), target::getCores(tx, driver)};
  });
  for (const auto& [id, thread] : threads) {
    if (!thread.threadLocation || !thread.threadRunState || !thread.threadCore ||
        !target::debuggerInControl(*thread.threadRunState))
      continue;
    const auto core = cores.find(*thread.threadCore);
    if (core == cores.end())
      continue;
    const FrameId selected = thread._frameContext ? thread._frameContext->_activeFrame : FrameId{0};
    relocateThread(config, driver, state, core->second, id, thread.threadLocation->locAdr,
                   selected);
  }
}

std::expected<void, std::string> imageLoad(const DebuggerConfig& config,
                                           const target::Driver& driver,
                                           const ToCodeAddress& toCodeAddress,
                                           const target::Core& core, interaction::FileFormat format,
                                           const target::ConditionValue& startAddress,
                                           const std::string& path) {
  if (format != interaction::FileFormat::FF_Raw)
    return std::unexpected("unsupported image format: auto");
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    return std::unexpected("cannot read: " + path);
  if (size > imageSizeLimit)
    return std::unexpected("image too large: " + path);
  common::Bytes bytes;
  try {
    bytes = common::readRegularFileBytes(path, imageSizeLimit + 1);
  } catch (const common::IOFailure&) {
    return std::unexpected("cannot read: " + path);
  }
  // The file may have grown since its size was taken.
  if (bytes.size() > imageSizeLimit)
    return std::unexpected("image too large: " + path);
  std::vector<std::uint64_t> units;
  units.reserve(bytes.size());
  for (const char byte : bytes)
    units.push_back(static_cast<unsigned char>(byte));
  return target::safeWithoutBreakpoints(config, driver, core, [&] {
    return driver.targetView(core).writeMemory(toCodeAddress(startAddress), units);
  });
}

} // namespace vornale::debugger::kernel
