#pragma once
// Test helpers for call-frame information: a register enumeration with 256
// registers (DWARF numbers 0 to 255), a section builder on which relocations
// name their target and offset, and the text of an internal error.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "file/dwarf/put_state.hpp"
#include "object/relocation.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf::cfi_testing {

enum class TestReg : std::uint16_t {};

inline TestReg reg(int n) { return static_cast<TestReg>(n); }

struct TestRelocation {
  std::uint64_t offset;
  translator::RelSymbol target;
  friend bool operator==(const TestRelocation&, const TestRelocation&) = default;
};

struct TestRecord {
  std::vector<translator::RelSymbol> _extSymTab;
  std::vector<std::uint64_t> _lineProgramOffsets;
  friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

using TestState = PutState<TestRelocation, TestRecord>;

inline std::pair<std::vector<translator::RelSymbol>, TestRelocation>
makeReloc(std::uint64_t offset, const translator::RelSymbol& target,
          const std::vector<translator::RelSymbol>& table) {
  auto out = table;
  out.push_back(target);
  return {out, TestRelocation{offset, target}};
}

// A section runner of the given byte order and address size.
inline auto runner(translator::clang::Endian endian, std::uint64_t addressSize) {
  return [=](const TestRecord& record, auto&& computation) {
    return runPS<TestRelocation, TestRecord>(endian, common::StorageSize{addressSize}, makeReloc,
                                             record, computation);
  };
}

// The message of the internal error that the call raises, "no failure" when
// it raises none.
template <typename F> std::string internalErrorOf(F&& call) {
  try {
    call();
  } catch (const common::MyException& e) {
    if (const auto* x = std::get_if<common::InternalError>(&e.alternative()))
      return x->message;
    return std::string("another failure: ") + e.what();
  }
  return "no failure";
}

} // namespace vornale::file::dwarf::cfi_testing

template <> struct vornale::common::EnumInfo<vornale::file::dwarf::cfi_testing::TestReg> {
  static constexpr std::string_view typeName = "TestReg";
  static constexpr std::array<std::string_view, 256> names = [] {
    std::array<std::string_view, 256> a{};
    a.fill("r");
    return a;
  }();
};
