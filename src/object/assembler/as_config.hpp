#pragma once
// The assembler configuration: the one record through which the assembler's
// passes, the list-file writers, the object and DWARF writers, the linker and
// the debugger learn every target-dependent number and operation. It is
// derived once per run from the target's declarations (newAsConfig) and
// never changed afterwards; a target may replace single fields of the
// finished record. Operations are function objects closed over copies of the
// values they need.
//
// A derived value that a target's widths do not support is a Supported<T>
// holding the text of the internal error; it is raised when the value is
// used, so that a configuration with an unsupported combination serves
// everything that does not need it. Operations raise their unsupported cases
// when they are applied.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/clang/arch.hpp"
#include "common/clang/endian.hpp"
#include "common/options/qualifier.hpp"
#include "object/address.hpp"
#include "object/assembler/target_config_record.hpp"
#include "object/assembler/word_list.hpp"
#include "object/dwarf/config.hpp"
#include "object/expr/expr.hpp"
#include "object/rel_id.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// A derived value, or the text of the internal error that its use raises.
template <typename T> using Supported = std::expected<T, std::string>;

namespace as_config_detail {
[[noreturn]] void raise(const std::string& message);
} // namespace as_config_detail

// The value; an unsupported one raises its internal error.
template <typename T> const T& supported(const Supported<T>& value) {
  if (!value)
    as_config_detail::raise(value.error());
  return *value;
}

// How list files show one kind of number: hexDigits appends the value as
// exactly hexWidth lowercase hexadecimal digits (higher bits dropped);
// subOpCodeScale is the scale that belongs to the format.
struct HexFormat {
  std::function<void(common::ByteBuilder&, std::uint64_t)> hexDigits;
  std::int64_t hexWidth;
  std::function<std::int64_t(std::int64_t)> subOpCodeScale;
};

using AddressMap = std::function<std::uint64_t(std::uint64_t)>;
using ExprSplitter = std::function<std::vector<expr::Expr>(const expr::Expr&)>;

// How data narrower than an opcode unit is split and listed: the splitter,
// the format of its items and the number of items per list-file line.
struct SmallestData {
  ExprSplitter splitter;
  HexFormat format;
  Supported<std::int64_t> perLine;
};

// Extra bits of stored units, one per unit, least significant unit first,
// in their place within the unit.
using ExtraBits = std::optional<std::vector<std::int64_t>>;

// A field read back: its units' extra bits and its value.
using DecodedUnit = std::pair<ExtraBits, std::int64_t>;

// The fields of a configuration, built by name (newAsConfig).
template <typename Register> struct AsConfigFields {
  clang::Arch theArch;
  common::BitSize opcodeSize;
  common::BitSize dataSize;
  // Program-memory scale as a shift count, and the conversions between
  // external (opcode word) and internal (data unit) addresses.
  Supported<std::int64_t> pmShift;
  Supported<AddressMap> pmToIntPM;
  Supported<AddressMap> pmToExtPM;
  // The padding that aligns a location to a program-memory word.
  Supported<std::function<std::optional<std::uint64_t>(const expr::Expr&)>> alignScaledLocation;
  common::BitSize addressSize;
  common::BitSize segmentSize;
  clang::Endian endian;
  std::int64_t opcodeMultiplies;
  std::optional<clang::Endian> listFileEndian;
  std::function<std::uint64_t(std::uint64_t)> opcodeMultiplier;
  Supported<std::int64_t> opcodeByteSize;
  std::function<std::uint64_t(common::BitSize, common::BitSize, std::uint64_t)> dataMultplier;
  std::function<std::string(std::string_view)> orderOpcode;
  std::function<std::vector<expr::Expr>(common::BitSize, const expr::Expr&)> splitSizedOpcode;
  std::function<SmallestData(common::BitSize)> splitSmallestData;
  ExprSplitter splitOpcode;
  // The code words with the value merged in, in the list items keep.
  std::function<WordList(common::StorageSize, std::uint64_t, std::int64_t, const WordList&)>
      insertValue;
  std::function<DecodedUnit(RelID, std::string_view)> decodeUnit;
  std::function<void(common::ByteBuilder&, const ExtraBits&, RelID, common::StorageSize,
                     std::int64_t)>
      encodeUnit;
  // encodeUnit without a relocation: the value as storage units.
  std::function<void(common::ByteBuilder&, const ExtraBits&, common::StorageSize, std::int64_t)>
      encodeUnitPrime;
  std::function<void(common::ByteBuilder&, std::int64_t)> fillUnit;
  RelID addressRelID;
  std::set<RelID> scatterRelocations;
  std::optional<RelID> shadowRelID;
  RelocationTable relocations;
  Supported<common::StorageSize> fileAddressSize;
  file::dwarf::DWARFConfig<Register> dwarfConfig;
  PackAddress packAddress;
  HexFormat hexAddressFormat;
  HexFormat hexOpcodeFormat;
  Supported<std::int64_t> opcodesPerLine;
  TargetConfigRecord tcr;
  std::int64_t extraAddressDigitsLinker;
  std::function<void(common::ByteBuilder&, common::StorageSize, std::uint64_t)> partWriter;
  std::map<std::string, std::string> hintedBadSymbols;
  std::set<Register> blockedRegisters;
  std::vector<std::pair<std::string, Register>> registerSynonyms;
  std::set<common::options::Qualifier> dataQualifiers;
};

// The configuration. Its copies, moves and destructor are defined below the
// record, so that the Nut's, compiled once in as_config.cpp, are not
// compiled again in every source that passes a configuration on. `{}`
// value-initializes every field, as for the fields record.
template <typename Register> struct AsConfig : AsConfigFields<Register> {
  AsConfig() = default;
  explicit AsConfig(AsConfigFields<Register> fields);
  AsConfig(const AsConfig& other);
  AsConfig(AsConfig&& other) noexcept;
  AsConfig& operator=(const AsConfig& other);
  AsConfig& operator=(AsConfig&& other) noexcept;
  ~AsConfig();
};

template <typename Register>
AsConfig<Register>::AsConfig(AsConfigFields<Register> fields)
    : AsConfigFields<Register>(std::move(fields)) {}
template <typename Register> AsConfig<Register>::AsConfig(const AsConfig& other) = default;
template <typename Register> AsConfig<Register>::AsConfig(AsConfig&& other) noexcept = default;
template <typename Register>
AsConfig<Register>& AsConfig<Register>::operator=(const AsConfig& other) = default;
template <typename Register>
AsConfig<Register>& AsConfig<Register>::operator=(AsConfig&& other) noexcept = default;
template <typename Register> AsConfig<Register>::~AsConfig() = default;

template <typename Register> inline const std::set<Register> noBlockedRegisters{};

inline constexpr common::BitSize noSegmentSize{0};

// The address bits within a segment.
template <typename Register>
common::BitSize addressSizeNoSegment(const AsConfig<Register>& config) {
  return config.addressSize - config.segmentSize;
}

} // namespace vornale::translator::assembler

namespace vornale::translator::target::nut {
enum class Reg : std::uint8_t;
} // namespace vornale::translator::target::nut

namespace vornale::translator::assembler {
extern template struct AsConfig<target::nut::Reg>;
} // namespace vornale::translator::assembler
