#pragma once
// The context options of a machine-interface command: the frame and the
// thread contexts it applies to, and the choices that shape its answer or
// action. Option entries (decode.hpp) build a record from `emptyOptions`.

#include "common/language.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/thread.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

struct MIOptions {
  std::optional<std::int64_t> optFrameId;      // "--frame"
  std::vector<ThreadContext> optThreadContext; // "--thread", "--thread-group"
  bool optAvailable = false;                   // "--available"
  bool optAll = false;                         // "--all"
  PrintValues optPrintValues = PrintValues::SimpleValues;
  std::optional<std::int64_t> optRecurse;      // "--recurse"
  std::optional<common::Language> optLanguage; // "--language"
  bool optFrameFilters = true;                 // cleared by "--no-frame-filters"
  bool optSkipUnavailable = false;             // "--skip-unavailable"
};

// No frame, no thread contexts, simple values, frame filters on, every
// other flag off and every other value absent.
inline const MIOptions emptyOptions{};

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
