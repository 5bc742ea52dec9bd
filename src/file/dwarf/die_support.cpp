/*
 * Builds the word readers of a byte order as closures over width and order, putting the failure of
 * an unsupported order into the reader so that newDecoders itself returns.
 */
#include "file/dwarf/die_support.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"

#include <string>

namespace vornale::file::dwarf {

namespace {

std::function<std::uint64_t(common::ByteReader&)> wordReader(translator::clang::Endian endian,
                                                             unsigned width) {
  using translator::clang::Endian;
  if (endian == Endian::LittleEndian || endian == Endian::BigEndian) {
    const bool big = endian == Endian::BigEndian;
    return [width, big](common::ByteReader& in) { return in.getWord(width, big); };
  }
  // The order is captured by value, since the reader runs after wordReader has returned.
  return [endian](common::ByteReader&) -> std::uint64_t {
    common::internalError("no word readers for the byte order " +
                          std::string(common::enumName(endian)));
  };
}

} // namespace

Decoders newDecoders(translator::clang::Endian endian) {
  return Decoders{wordReader(endian, 2), wordReader(endian, 4), wordReader(endian, 8)};
}

} // namespace vornale::file::dwarf
