#pragma once
// The byte-input reader of the binary-format decoders: a cursor over input
// bytes that reads one byte, a run of bytes or a fixed-width word at a time,
// can look ahead, and can confine a sub-decode to the next n bytes. A read
// past the end of the input (or of the confined region) fails with "not
// enough bytes" and the position where it began; the failure ends the whole
// decode, and runByteReader turns it into the error text of its result.

#include "common/bytes.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vornale::common {

// A decoding failure; its what() is the text the decoder's result carries.
class ByteReadFailure : public std::runtime_error {
public:
  explicit ByteReadFailure(const std::string& message,
                           std::optional<std::uint64_t> shortAt = std::nullopt)
      : std::runtime_error(message), shortAt_(shortAt) {}
  // For a read that ran out of bytes, the position where that read began;
  // absent for every other failure.
  std::optional<std::uint64_t> shortAt() const { return shortAt_; }

private:
  std::optional<std::uint64_t> shortAt_;
};

class ByteReader {
public:
  explicit ByteReader(std::string_view input) : input_(input), end_(input.size()) {}
  // A reader whose input lies at `base` in a larger one (a block copied out
  // of a section): the positions its failures give count from there.
  ByteReader(std::string_view input, std::uint64_t base)
      : input_(input), end_(input.size()), base_(base) {}

  // No byte is left before the end of the input or of the confined region.
  bool isEmpty() const { return pos_ >= end_; }
  // The bytes left before that end.
  std::uint64_t remaining() const { return end_ - pos_; }
  // The bytes consumed since the start of the input.
  std::uint64_t bytesRead() const { return pos_; }
  // The position in the larger input: the base and the bytes read.
  std::uint64_t offset() const { return base_ + pos_; }

  std::uint8_t getWord8();
  // The next n bytes; nothing is allocated unless they are all there.
  Bytes getBytes(std::uint64_t n);
  // The next `width` bytes (1 to 8) as an unsigned number, most significant
  // byte first when bigEndian holds.
  std::uint64_t getWord(unsigned width, bool bigEndian);
  // Skips n bytes; a count of 0 or less skips nothing.
  void skip(std::int64_t n);

  // Runs the action; keeps what it read only when its result (an optional or
  // expected value) holds a value, and otherwise rewinds.
  template <typename F> auto lookAhead(F&& action) {
    const std::size_t saved = pos_;
    auto result = std::forward<F>(action)(*this);
    if (!result)
      pos_ = saved;
    return result;
  }

  // Runs the action on the next n bytes alone, as if the input ended behind
  // them; the action must consume all n bytes.
  template <typename F> auto isolate(std::int64_t n, F&& action) {
    if (n < 0)
      fail("isolate: negative size");
    const std::size_t savedEnd = end_;
    const std::size_t start = pos_;
    end_ = static_cast<std::uint64_t>(n) < end_ - pos_ ? pos_ + static_cast<std::size_t>(n) : end_;
    if constexpr (std::is_void_v<decltype(action(*this))>) {
      std::forward<F>(action)(*this);
      finishIsolate(savedEnd, start, n);
    } else {
      auto result = std::forward<F>(action)(*this);
      finishIsolate(savedEnd, start, n);
      return result;
    }
  }

  [[noreturn]] static void fail(const std::string& message) { throw ByteReadFailure(message); }
  // Fails as a read from here that runs out of bytes (one whose length is
  // beyond any input, or a text without its terminator).
  [[noreturn]] void failShort() const { throw ByteReadFailure("not enough bytes", offset()); }

private:
  void need(std::uint64_t n) const;
  void finishIsolate(std::size_t savedEnd, std::size_t start, std::int64_t n);

  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t end_;
  std::uint64_t base_ = 0;
};

// Runs a decoder over the input: its value, or the text of its failure.
template <typename F>
auto runByteReader(std::string_view input, F&& decoder)
    -> std::expected<std::invoke_result_t<F, ByteReader&>, std::string> {
  ByteReader reader(input);
  try {
    return std::forward<F>(decoder)(reader);
  } catch (const ByteReadFailure& e) {
    return std::unexpected(std::string(e.what()));
  }
}

} // namespace vornale::common
