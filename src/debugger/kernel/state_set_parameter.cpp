// Changing one setting: the refusals, the settings derived when stored, the
// working directory and the prompt. The settings whose change reaches the
// terminal, logging, Lua errors and stop displays are in
// state_parameter_effects.cpp.

#include "common/exception.hpp"
#include "common/io_failure.hpp"
#include "common/overloaded.hpp"
#include "common/util.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_internal.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/transaction.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace vornale::debugger::kernel {

namespace {

using common::overloaded;

// The state goes back exactly as it came in, so a refusal carries a text but leaves the stored
// settings alone.
SetParameterResult refused(std::string text, KernelState state) {
  return {std::unexpected(std::move(text)), std::move(state)};
}

// The process's current directory as the operating system reports it.
std::string processDirectory() {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::current_path(error);
  // The error_code form of current_path does not throw, so the failure is turned into an IOFailure
  // here. setWorkingDirectory catches that one type for reading as well as for changing the
  // directory.
  if (error)
    throw common::IOFailure(std::nullopt, "getCurrentDirectory", error.value());
  return directory.string();
}

// The directory the process is in, held open so that it can be returned to
// even when no path names it any more. A path descriptor needs no read
// permission on the directory.
class DirectoryReturn {
public:
  // Opening "." holds the directory itself, not its name. O_CLOEXEC keeps the descriptor out of
  // programs started by exec.
  DirectoryReturn() : descriptor_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ < 0)
      throw common::IOFailure(std::nullopt, "openDirectory", errno);
  }
  // The destructor closes the descriptor, so a copy would close the same number a second time, by
  // then perhaps belonging to another file.
  DirectoryReturn(const DirectoryReturn&) = delete;
  DirectoryReturn& operator=(const DirectoryReturn&) = delete;
  ~DirectoryReturn() { ::close(descriptor_); }

  void goBack() const {
    if (::fchdir(descriptor_) != 0)
      throw common::IOFailure(std::nullopt, "setCurrentDirectory", errno);
  }

private:
  int descriptor_;
};

// Changes the process to the directory and answers the directory it is in
// then. When that cannot be read back the process returns to where it was,
// so the process and the stored setting never disagree.
std::string changeDirectory(const std::string& path) {
  // Taken before chdir, because afterwards "." is already the new directory. If it cannot be
  // opened, the exception leaves the process where it was.
  const DirectoryReturn previous;
  if (::chdir(path.c_str()) != 0)
    throw common::IOFailure(path, "setCurrentDirectory", errno);
  try {
    return processDirectory();
  } catch (const common::IOFailure&) {
    previous.goBack();
    throw;
  }
}

// What is stored is the path read back after the change, not the text requested: with the home
// /home/u, a request for "~/sub/." is stored as /home/u/sub, provided no symbolic link is
// involved. An IOFailure becomes a refusal and the old entry stays.
SetParameterResult setWorkingDirectory(const WorkingDirectory& requested, KernelState state) {
  std::string directory;
  try {
    directory = changeDirectory(common::expandHomePath(state._homeDir, requested.value));
  } catch (const common::IOFailure& failure) {
    return refused(failure.what(), std::move(state));
  }
  return storeParameter(WorkingDirectory{std::move(directory)}, std::move(state));
}

// The prompt lives in two places, the rendezvous cell and the settings map, and both must receive
// the same text.
SetParameterResult setPrompt(const Prompt& prompt, KernelState state) {
  atomically(
      [&](Transaction& tx) { state._driver->rendezvous->currentPrompt.write(tx, prompt.value); });
  return storeParameter(prompt, std::move(state));
}

// Accepts just the value already stored. Stored on and asked for off gives the "turning off" text;
// stored off and asked for on gives the "changing" text, as does a missing entry whatever is asked
// for.
SetParameterResult setMIAsync(const MIAsync& requested, KernelState state) {
  const auto current = state._parameters->find(parameterKey(MIAsync{}));
  if (current == state._parameters->end() || !std::holds_alternative<MIAsync>(current->second))
    return refused("changing target asynchronous mode is not supported", std::move(state));
  const bool on = std::get<MIAsync>(current->second).value;
  if (requested.value == on)
    return storeParameter(requested, std::move(state));
  if (requested.value)
    return refused("changing target asynchronous mode is not supported", std::move(state));
  return refused("turning off target asynchronous mode is not supported", std::move(state));
}

// The automatic form of a setting keeps the value determined now.
template <typename P, typename T>
SetParameterResult storeAutomatic(const P& requested, const T& determined, KernelState state) {
  // The value inside a requested Auto is ignored. A host character set given as Auto ISO-8859-1 is
  // stored as Auto UTF-8, while Explicit ISO-8859-1 is stored as given.
  if (std::holds_alternative<Auto<T>>(requested.value))
    return storeParameter(P{Auto<T>{determined}}, std::move(state));
  return storeParameter(requested, std::move(state));
}

// A loaded program's byte order takes precedence over the configured one. Debug information that
// is present must have _debugInfoEndian set, since it is dereferenced here.
translator::clang::Endian determinedEndian(const DebuggerConfig& config, const KernelState& state) {
  return state._debugInfo ? *state._debugInfo->_debugInfoEndian : config.asConfig->endian;
}

} // namespace

// Works on a copy of the map and adds the entry if its key is missing. It has no refusal of its
// own, so callers check and derive values first.
SetParameterResult storeParameter(const Parameter& parameter, KernelState state) {
  state = modifyField<&KernelState::_parameters>(std::move(state), [&](const Parameters& stored) {
    Parameters changed = stored;
    changed.insert_or_assign(parameterKey(parameter), parameter);
    return changed;
  });
  return {{}, std::move(state)};
}

// The named overloads win over the generic one at the end, which stores the value as given. A
// setting type without its own overload therefore gets neither a check nor a derived value.
SetParameterResult setParameter(const DebuggerConfig& config, const StopDisassembly& disassembly,
                                const Parameter& parameter, KernelState state) {
  return std::visit(
      overloaded{
          [&](const Interpreter&) {
            return refused("interpreter not allowed to change", std::move(state));
          },
          [&](const WorkingDirectory& p) { return setWorkingDirectory(p, std::move(state)); },
          [&](const InferiorTTY& p) { return setInferiorTTY(p, std::move(state)); },
          [&](const Prompt& p) { return setPrompt(p, std::move(state)); },
          [&](const MIAsync& p) { return setMIAsync(p, std::move(state)); },
          [&](const Directories& p) {
            return setDirectories(config, disassembly, p, std::move(state));
          },
          [&](const Endian& p) {
            // Worked out in its own statement because the next call moves the state away, and the
            // order in which arguments are evaluated is not fixed.
            const translator::clang::Endian determined = determinedEndian(config, state);
            return storeAutomatic(p, determined, std::move(state));
          },
          [&](const HostCharset& p) {
            return storeAutomatic(p, expression::encodingUTF8, std::move(state));
          },
          [&](const TargetCharset& p) {
            return storeAutomatic(p, expression::encodingUTF8, std::move(state));
          },
          [&](const TargetWideCharset& p) {
            return storeAutomatic(p, expression::encodingUTF32, std::move(state));
          },
          [&](const ParamLanguage& p) -> SetParameterResult {
            // An automatic language succeeds without touching the map, so the value carried by the
            // request is dropped.
            if (std::holds_alternative<Auto<common::Language>>(p.value))
              return {{}, std::move(state)};
            return refused("setting language explicitly is not supported", std::move(state));
          },
          [&](const LuaErrors& p) { return setLuaErrors(p, std::move(state)); },
          [&](const Logging& p) { return setLogging(p, std::move(state)); },
          [&](const LogFile& p) {
            // Relative paths are completed from the state, so this must run before the state is
            // moved: x.log with the working directory /work/d becomes /work/d/x.log.
            LogFile canonical{canonicalPath(state, p.value)};
            return storeParameter(canonical, std::move(state));
          },
          [&](const StopLineCountBefore&) {
            return setStopLineCount(config, disassembly, parameter, std::move(state));
          },
          [&](const StopLineCountAfter&) {
            return setStopLineCount(config, disassembly, parameter, std::move(state));
          },
          [&](const StopLineMixedDisassembly&) {
            return setStopLineCount(config, disassembly, parameter, std::move(state));
          },
          [&](const auto& p) { return storeParameter(p, std::move(state)); },
      },
      parameter);
}

// Replaces the byte order when the entry is automatic; an explicit or missing entry is left as it
// is. The caller must pass debug information, as null is an internal error.
KernelState autoEndianness(const ProgramDebugInfo* debugInfo, KernelState state) {
  if (!debugInfo)
    common::internalError("autoEndianness: no debug information");
  const auto stored = state._parameters->find(parameterKey(Endian{}));
  if (stored == state._parameters->end() || !std::holds_alternative<Endian>(stored->second) ||
      !std::holds_alternative<Auto<translator::clang::Endian>>(
          std::get<Endian>(stored->second).value))
    return state;
  // Storing cannot be refused, so the result half of the pair is dropped.
  return storeParameter(Endian{Auto<translator::clang::Endian>{*debugInfo->_debugInfoEndian}},
                        std::move(state))
      .second;
}

} // namespace vornale::debugger::kernel
