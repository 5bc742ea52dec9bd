#include "common/byte_reader.hpp"

namespace vornale::common {

void ByteReader::need(std::uint64_t n) const {
  if (n > remaining())
    failShort();
}

std::uint8_t ByteReader::getWord8() {
  need(1);
  return static_cast<std::uint8_t>(input_[pos_++]);
}

Bytes ByteReader::getBytes(std::uint64_t n) {
  need(n);
  Bytes out(input_.substr(pos_, static_cast<std::size_t>(n)));
  pos_ += static_cast<std::size_t>(n);
  return out;
}

std::uint64_t ByteReader::getWord(unsigned width, bool bigEndian) {
  need(width);
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) {
    const auto b = static_cast<std::uint8_t>(input_[pos_ + (bigEndian ? i : width - 1 - i)]);
    v = (v << 8) | b;
  }
  pos_ += width;
  return v;
}

void ByteReader::skip(std::int64_t n) {
  if (n <= 0)
    return;
  need(static_cast<std::uint64_t>(n));
  pos_ += static_cast<std::size_t>(n);
}

void ByteReader::finishIsolate(std::size_t savedEnd, std::size_t start, std::int64_t n) {
  end_ = savedEnd;
  const std::size_t consumed = pos_ - start;
  if (static_cast<std::uint64_t>(consumed) < static_cast<std::uint64_t>(n))
    fail("isolate: the decoder consumed " + std::to_string(consumed) +
         " bytes which is less than the expected " + std::to_string(n) + " bytes");
}

} // namespace vornale::common
