/*
 * Writes memory runs as Intel HEX text with 32-bit linear addresses. All addresses are checked
 * before any output, because the record writers keep only 16 bits of an address in the record and
 * 16 in a preceding segment record. Each run is cut into data records, and the end-of-file record
 * closes the text. The last two functions turn addresses counted in larger units into byte
 * addresses, which is what the records hold.
 */
#include "linker/output/intel_hex.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

namespace vornale::translator::linker {
namespace {

using common::Bytes;
using common::options::OutputFormat;

// The record types, numbered as the record-type field holds them; the
// segment-addressing types 2 and 3 are never written.
enum class RecordType : std::uint8_t {
  Data,
  EndOfFile,
  ExtendedSegmentAddress,
  StartSegmentAddress,
  ExtendedLinearAddress,
  StartLinearAddress,
};

// The length field is a single byte, so this may not exceed 255.
constexpr std::size_t maxDataBytes = 32;
constexpr std::uint64_t segmentMask = 0xFFFF0000;
constexpr std::uint64_t lastAddress = 0xFFFFFFFF;

// The address must already be below 0x10000, since only its low two bytes enter the checksum.
void hexRecord(Bytes& out, std::uint64_t address, RecordType type, std::string_view data) {
  unsigned sum = static_cast<unsigned>(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) +
                 static_cast<unsigned>(type);
  for (const char byte : data)
    sum += static_cast<unsigned char>(byte);
  out += ':';
  appendHex(out, data.size(), 1);
  appendHex(out, address, 2);
  appendHex(out, static_cast<std::uint64_t>(type), 1);
  for (const char byte : data)
    appendHex(out, static_cast<unsigned char>(byte), 1);
  // The checksum brings the sum of all bytes to a multiple of 256: the end-of-file record sums to
  // 1 and gets 0xFF. The outer remainder turns 256 into 0 when the sum is already a multiple.
  appendHex(out, (256 - sum % 256) % 256, 1);
  out += '\n';
}

// Big-endian bytes of the low `count` bytes of `value`.
std::string bigEndian(std::uint64_t value, int count) {
  std::string bytes;
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
    bytes += static_cast<char>((value >> shift) & 0xFF);
  return bytes;
}

// The record's own address field is 0; the upper half travels as data, so 0x12345678 gives the
// bytes 12 34.
void linearAddressRecord(Bytes& out, std::uint64_t address) {
  hexRecord(out, 0, RecordType::ExtendedLinearAddress, bigEndian(address >> 16, 2));
}

// Writes one run under the current segment, announcing every segment it
// enters; the segment in force after it stays current.
void runRecords(Bytes& out, const ImageRun& run, std::optional<std::uint64_t>& segment) {
  std::string_view bytes = run.bytes;
  std::uint64_t address = run.address;
  while (!bytes.empty()) {
    // An empty segment equals no value, so a memory's first data is announced even in segment 0.
    if (segment != (address & segmentMask)) {
      linearAddressRecord(out, address);
      segment = address & segmentMask;
    }
    // A data record must not run past its 64 KiB segment. For 32 bytes at 0xFFF0 this is 0x10, so
    // 16 bytes are written, segment 1 is announced and the other 16 follow at offset 0.
    const std::size_t toBoundary = 0x10000 - (address & 0xFFFF);
    const std::size_t n = std::min({maxDataBytes, bytes.size(), toBoundary});
    hexRecord(out, address & 0xFFFF, RecordType::Data, bytes.substr(0, n));
    bytes.remove_prefix(n);
    address += n;
  }
}

} // namespace

std::expected<Bytes, std::string> dumpIntelHexProgram(const std::vector<MemoryRuns>& memories,
                                                      std::optional<std::uint64_t> entry) {
  if (const auto address = firstAddressAbove(memories, lastAddress))
    return std::unexpected(addressDoesNotFit("address", *address, OutputFormat::IntelHex));
  if (entry && *entry > lastAddress)
    return std::unexpected(addressDoesNotFit("entry address", *entry, OutputFormat::IntelHex));
  Bytes out;
  for (const MemoryRuns& memory : memories) {
    // No segment crosses from one memory to the next.
    std::optional<std::uint64_t> segment;
    for (const ImageRun& run : memory)
      runRecords(out, run, segment);
  }
  // Must come before the end-of-file record, which ends the text.
  if (entry)
    hexRecord(out, 0, RecordType::StartLinearAddress, bigEndian(*entry, 4));
  hexRecord(out, 0, RecordType::EndOfFile, {});
  return out;
}

// Scales an address by the unit size: 0x8000 in 2-byte units becomes 0x10000. A product that would
// overflow becomes the largest 64-bit value instead of wrapping to a small address, so it stays
// above the 32-bit limit and the dump refuses it.
std::optional<std::uint64_t> byteAddress(std::optional<std::uint64_t> address,
                                         std::uint64_t unitBytes) {
  if (!address || unitBytes <= 1)
    return address;
  if (*address > std::numeric_limits<std::uint64_t>::max() / unitBytes)
    return std::numeric_limits<std::uint64_t>::max();
  return *address * unitBytes;
}

// Only the start addresses are scaled, as the contents are bytes already. The dereference holds
// because an empty result comes only from an empty address.
std::vector<MemoryRuns> byteAddressed(std::vector<MemoryRuns> memories, std::uint64_t unitBytes) {
  for (MemoryRuns& runs : memories)
    for (ImageRun& run : runs)
      run.address = *byteAddress(run.address, unitBytes);
  return memories;
}

} // namespace vornale::translator::linker
