/*
 * Rebuilds a one-unit line section from its header and the fragments marked to keep. The unit
 * length and the outer offsets are checked first, then the kept byte ranges are collected, and the
 * new length is written last, once their total size is known.
 */
#include "file/dwarf/line_number_prune.hpp"

#include "common/exception.hpp"

namespace vornale::file::dwarf {

namespace {

constexpr std::uint64_t lengthSize = 4;

// The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
// otherwise set all higher bits.
std::uint64_t word32(translator::clang::Endian endian, std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < lengthSize; ++i) {
    const std::size_t at = endian == translator::clang::Endian::BigEndian ? i : lengthSize - 1 - i;
    v = v << 8 | static_cast<std::uint8_t>(bytes[at]);
  }
  return v;
}

void putWord32(translator::clang::Endian endian, common::Bytes& out, std::uint32_t v) {
  for (std::size_t i = 0; i < lengthSize; ++i) {
    const std::size_t shift = endian == translator::clang::Endian::BigEndian ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<char>(v >> shift & 0xFF));
  }
}

} // namespace

std::expected<common::Bytes, LinePruneFault>
pruneLineProgram(translator::clang::Endian endian,
                 const std::vector<std::pair<std::uint64_t, bool>>& fragments,
                 std::string_view contents) {
  using translator::clang::Endian;
  // Returned ahead of the checks, so even contents with several units pass through.
  if (fragments.empty())
    return common::Bytes(contents);
  if (endian != Endian::LittleEndian && endian != Endian::BigEndian)
    common::internalError("pruneLineProgram: a byte order other than little or big endian");
  // Every fragment lies inside the one unit, so that the header stays
  // whole and a single length field is written.
  if (contents.size() < lengthSize || word32(endian, contents) != contents.size() - lengthSize)
    return std::unexpected(LinePruneFault::SeveralUnits);
  if (fragments.front().first < lengthSize || fragments.back().first > contents.size())
    return std::unexpected(LinePruneFault::BadOffsets);

  common::Bytes program;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const std::uint64_t start = fragments[i].first;
    const std::uint64_t end = i + 1 < fragments.size() ? fragments[i + 1].first : contents.size();
    // Equal starts are allowed and give an empty fragment.
    if (end < start)
      return std::unexpected(LinePruneFault::BadOffsets);
    if (fragments[i].second)
      program.append(contents.substr(start, end - start));
  }
  const std::string_view header = contents.substr(lengthSize, fragments.front().first - lengthSize);
  common::Bytes out;
  out.reserve(lengthSize + header.size() + program.size());
  // With 30 bytes and fragments at 20 (kept) and 24 (dropped), the header has 16 bytes and the
  // program 4, so the length becomes 20.
  putWord32(endian, out, static_cast<std::uint32_t>(header.size() + program.size()));
  out.append(header);
  out.append(program);
  return out;
}

} // namespace vornale::file::dwarf
