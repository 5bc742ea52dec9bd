/*
 * Translates error names into the program's numbers through an array parallel to the enumerators,
 * from which a lookup map is built on first use.
 */
#include "debugger/target/err_no.hpp"

#include "common/exception.hpp"

#include <array>
#include <utility>

namespace vornale::debugger::target {

namespace {

// The target number of each name, in the names' order.
constexpr std::array<std::int64_t, 47> targetNumbers = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,  14,  15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,  30,  31, 32,
    33, 34, 35, 36, 60, 61, 62, 63, 88, 90, 91, 92, 104, 105, 139};

// Catches a name or number added on one side only; a wrong order within the list still compiles.
static_assert(targetNumbers.size() == common::EnumInfo<ErrNo>::names.size());

} // namespace

const std::map<std::int64_t, std::int64_t>& errNoErrors() {
  static const std::map<std::int64_t, std::int64_t> table = [] {
    std::map<std::int64_t, std::int64_t> numbers;
    // The index serves as key: index 35 gives 36, then index 36 jumps to 60.
    for (std::size_t index = 0; index < targetNumbers.size(); ++index)
      numbers.emplace(static_cast<std::int64_t>(index), targetNumbers[index]);
    return numbers;
  }();
  return table;
}

std::int64_t negatedErrNo(ErrNo error) {
  const auto found = errNoErrors().find(common::ordinal(error));
  // The call must not return, since the iterator is dereferenced right after it.
  if (found == errNoErrors().end())
    common::internalError("negatedErrNo: no target number for " +
                          std::string(common::enumName(error)));
  return -found->second;
}

} // namespace vornale::debugger::target
