#pragma once
// Encoding integer values into the bytes of a section image and reading
// them back, by the target's storage unit (opcodeSize bits of value stored
// in opcodeByteSize bytes) and byte order. A stored unit may carry extra bits
// above its value bits: decodeUnit separates them and the encoders put them
// back on the same units, so that decoding and encoding a field round-trip.
//
// Every write is exact: a value that does not fit the bytes or units it is
// given, and a layout that has no byte order, raise an internal error
// instead of writing a cut value.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "object/assembler/as_config.hpp"
#include "object/rel_id.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vornale::translator::assembler {

// What the operations are closed over.
struct UnitParameters {
  common::BitSize opcodeSize;
  Supported<std::int64_t> opcodeByteSize;
  clang::Endian endian;
  // The relocation whose fields are plain numbers of a number of bytes.
  RelID addressRelID;
  // The width of a stored unit when it is wider than opcodeSize.
  std::optional<common::BitSize> externalOpcodeSize;
};

// The operations of the configuration fields of the same names.
struct UnitCoding {
  // The value in exactly `size` bytes.
  std::function<void(common::ByteBuilder&, common::StorageSize, std::uint64_t)> partWriter;
  // One storage unit holding the value.
  std::function<void(common::ByteBuilder&, std::int64_t)> fillUnit;
  // A relocated field: `size` bytes for the address relocation, `size`
  // storage units otherwise.
  std::function<void(common::ByteBuilder&, const ExtraBits&, RelID, common::StorageSize,
                     std::int64_t)>
      encodeUnit;
  // The value as `size` storage units, the extra bits OR-ed into the units
  // they were read from.
  std::function<void(common::ByteBuilder&, const ExtraBits&, common::StorageSize, std::int64_t)>
      encodeUnitPrime;
  std::function<DecodedUnit(RelID, std::string_view)> decodeUnit;
};

UnitCoding unitCoding(const UnitParameters& parameters);

} // namespace vornale::translator::assembler
