#pragma once
// Byte strings and the byte builder that the list-file writers assemble
// their output in. Text in a builder is UTF-8.

#include <string>
#include <string_view>

namespace vornale::common {

using Bytes = std::string;

class ByteBuilder {
public:
  ByteBuilder() = default;
  explicit ByteBuilder(std::string_view bytes) : bytes_(bytes) {}

  ByteBuilder& append(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  ByteBuilder& append(const ByteBuilder& other) { return append(other.bytes_); }
  ByteBuilder& appendByte(unsigned char b) {
    bytes_ += static_cast<char>(b);
    return *this;
  }

  friend ByteBuilder operator+(ByteBuilder a, const ByteBuilder& b) { return std::move(a.append(b)); }
  friend bool operator==(const ByteBuilder&, const ByteBuilder&) = default;

  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

private:
  Bytes bytes_;
};

} // namespace vornale::common
