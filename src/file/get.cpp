#include "file/get.hpp"

namespace vornale::file {

namespace {
std::uint32_t byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}
} // namespace

std::uint32_t word24le(std::string_view bytes) {
  return byteAt(bytes, 0) | byteAt(bytes, 1) << 8 | byteAt(bytes, 2) << 16;
}

std::uint32_t word24be(std::string_view bytes) {
  return byteAt(bytes, 0) << 16 | byteAt(bytes, 1) << 8 | byteAt(bytes, 2);
}

std::uint32_t getWord24le(common::ByteReader& in) {
  return static_cast<std::uint32_t>(in.getWord(3, false));
}

std::uint32_t getWord24be(common::ByteReader& in) {
  return static_cast<std::uint32_t>(in.getWord(3, true));
}

} // namespace vornale::file
