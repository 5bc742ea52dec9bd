#pragma once
// What the MI record tests share: the Nut's address form for the machine
// interface in an otherwise empty target configuration, locations with and
// without source, and the text of a result.

#include "debugger/location.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/target/description.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::test {

inline DebuggerConfig nutAddressConfig() {
  DebuggerConfig config;
  config.showFullAddress = [](Interpreter interpreter, const FullAddress& address) {
    return target::nut::nutShowAddress(interpreter, address._address, address._bank);
  };
  return config;
}

inline FullAddress code(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

// A file found on disk at `rooted` (absent: not found).
inline info::SourceFileInfo sourceFile(std::string recorded,
                                       std::optional<std::string> rooted = std::nullopt) {
  return info::SourceFileInfo{std::move(recorded), std::move(rooted), false, "Assembly"};
}

inline Location located(std::uint64_t address, std::optional<info::SourceFileInfo> file,
                        std::int64_t line, std::optional<std::string> function) {
  Location location = basicLocation(code(address));
  if (file)
    location.locPos = common::Pos<info::SourceFileInfo>{*file, line, 0};
  if (function)
    location.locFunction = info::FunctionInfo{*function, std::nullopt};
  return location;
}

inline std::vector<ThreadId> threads(std::initializer_list<std::int64_t> numbers) {
  std::vector<ThreadId> ids;
  for (const std::int64_t n : numbers)
    ids.push_back(ThreadId::of(n));
  return ids;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi::test
