#pragma once
// The register and memory access of the target as seen from one place: the
// driver supplies a core's live view; the unwinder derives one per calling
// frame whose register reads give that frame's values. Each operation acts
// on the live target when it runs.

#include "common/address.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/register.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::frame {

// Over the Nut's registers.
using ViewValue = expression::Value<translator::target::nut::Reg, expression::DQT>;
using ViewRegister = target::Register<translator::target::nut::Reg>;
using ViewRegisterArgument = target::RegisterArgument<translator::target::nut::Reg>;
using ViewRegisterArray = target::RegisterArray<translator::target::nut::Reg, ViewValue>;

// Memory is moved in units, one per address, each at most 64 bits wide.
struct TargetView {
  std::function<std::expected<ViewValue, std::string>(const ViewRegisterArgument&)> registerValue;
  std::function<std::expected<void, std::string>(const ViewRegisterArgument&, const ViewValue&)>
      setRegisterValue;
  std::function<std::expected<std::vector<std::pair<ViewRegister, ViewValue>>, std::string>()>
      registerValues;
  std::function<std::expected<std::vector<ViewRegisterArray>, std::string>()> registerArrays;
  // The units at `count` consecutive addresses from the address on.
  std::function<std::expected<std::vector<std::uint64_t>, std::string>(const FullAddress&,
                                                                       std::int64_t)>
      readMemory;
  // Stores the units at consecutive addresses from the address on.
  std::function<std::expected<void, std::string>(const FullAddress&,
                                                 const std::vector<std::uint64_t>&)>
      writeMemory;
};

// The view of a core: the driver's for frame 0, a derived one further out.
using ViewFunction = std::function<TargetView(const target::Core&)>;

} // namespace vornale::debugger::frame
