// Decoding raw programs into steps.

#include "translator/target/nut/rpn/raw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vornale::translator::target::nut::rpn {

namespace {

// A step that cannot be decoded; the decoder adds where it starts.
class RawFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The bytes of a raw program from one step position on.
class Cursor {
public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() const { return pos_ >= bytes_.size(); }
  std::size_t offset() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::uint8_t peek() const { return static_cast<std::uint8_t>(bytes_[pos_]); }

  std::uint8_t next() {
    if (atEnd())
      throw RawFailure("not enough bytes");
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  // The bytes of a form that needs n more bytes.
  void need(std::size_t n) const {
    if (remaining() < n)
      throw RawFailure(
          fmt::format("not enough bytes: the step needs {} more, {} remain", n, remaining()));
  }
  Bytes take(std::size_t n) {
    Bytes out(bytes_.substr(pos_, n));
    pos_ += out.size();
    return out;
  }

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::uint8_t low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }

// A text: its count byte 0xF0 + n, then n bytes, or those that remain when
// the input ends first.
OpAlpha text(Cursor& in, std::uint8_t count) { return OpAlpha{in.take(count - 0xF0u)}; }

// The text of a GTO or XEQ by name: its count byte must follow.
OpAlpha namedTarget(Cursor& in) {
  in.need(1);
  const std::uint8_t count = in.next();
  if (count < 0xF0)
    throw RawFailure(fmt::format("a text byte (0xF0 to 0xFF) must follow, not 0x{:02X}", count));
  return text(in, count);
}

template <typename S> RpnInstr postfix(Cursor& in) { return S{postfixOperand(in.next())}; }

using PostfixDecoder = RpnInstr (*)(Cursor&);

// The postfix steps by their first byte.
PostfixDecoder postfixDecoder(std::uint8_t b) {
  switch (b) {
  case 0x90: return postfix<RCL>;
  case 0x91: return postfix<STO>;
  case 0x92: return postfix<STOPlus>;
  case 0x93: return postfix<STOMinus>;
  case 0x94: return postfix<STOMult>;
  case 0x95: return postfix<STODivide>;
  case 0x96: return postfix<ISG>;
  case 0x97: return postfix<DSE>;
  case 0x98: return postfix<VIEW>;
  case 0x99: return postfix<EREG>;
  case 0x9A: return postfix<ASTO>;
  case 0x9B: return postfix<ARCL>;
  case 0x9C: return postfix<FIX>;
  case 0x9D: return postfix<SCI>;
  case 0x9E: return postfix<ENG>;
  case 0x9F: return postfix<TONE>;
  case 0xA8: return postfix<SF>;
  case 0xA9: return postfix<CF>;
  case 0xAA: return postfix<FSqC>;
  case 0xAB: return postfix<FCqC>;
  case 0xAC: return postfix<FSq>;
  case 0xAD: return postfix<FCq>;
  case 0xCE: return postfix<XCHG>;
  case 0xCF: return postfix<LBL>;
  case 0xAE:
    return [](Cursor& in) -> RpnInstr {
      const std::uint8_t p = in.next();
      if (p < 0x80)
        return GTO{OpIndirect{p}};
      return XEQ{OpIndirect{low(p - 0x80u)}};
    };
  default: return nullptr;
  }
}

bool isDigitEntry(std::uint8_t b) { return b >= 0x10 && b <= 0x1C; }

// The step that starts with byte b, the rest of it read from `in`.
RpnInstr step(std::uint8_t b, Cursor& in) {
  if (const PostfixDecoder decode = postfixDecoder(b); decode && !in.atEnd())
    return decode(in);
  if (b == 0x1D)
    return GTO{namedTarget(in)};
  if (b == 0x1E)
    return XEQ{namedTarget(in)};
  if (b >= 0x01 && b <= 0x0F)
    return LBL{OpNumeric{low(b - 1u)}};
  if (isDigitEntry(b)) {
    Bytes digits(1, static_cast<char>(b));
    while (!in.atEnd() && isDigitEntry(in.peek()))
      digits += static_cast<char>(in.next());
    return RpnNumber{std::move(digits)};
  }
  if (b >= 0x20 && b <= 0x2F)
    return RCL{OpNumeric{low(b - 0x20u)}};
  if (b >= 0x30 && b <= 0x3F)
    return STO{OpNumeric{low(b - 0x30u)}};
  if (b >= 0xA0 && b <= 0xA7) {
    in.need(1);
    const std::uint8_t b2 = in.next();
    const auto module = low((b - 0xA0u) * 4 + (b2 >> 6));
    return XROM{OpXROM{{module, low(b2 & 0x3Fu)}, std::nullopt, std::nullopt}};
  }
  if (b >= 0xB1 && b <= 0xBF) {
    in.need(1);
    in.next(); // the distance
    return GTO{OpNumeric{low(b - 0xB1u)}};
  }
  if (b >= 0xC0 && b <= 0xCD) {
    in.need(2);
    in.next(); // the chain link
    const std::uint8_t z = in.next();
    if (z >= 0xF0)
      return LBL{text(in, z)};
    return END{};
  }
  if (b >= 0xD0 && b <= 0xEF) {
    in.need(2);
    in.next(); // the distance
    const auto label = OpNumeric{low(in.next() & 0x7Fu)};
    if (b <= 0xDF)
      return GTO{label};
    return XEQ{label};
  }
  if (b >= 0xF0)
    return RpnAlpha{text(in, b).text};
  return RpnInstrBytes{Bytes(1, static_cast<char>(b))};
}

} // namespace

RpnOperand postfixOperand(std::uint8_t p) {
  if (p < 0x80)
    return OpNumeric{p};
  return OpIndirect{low(p - 0x80u)};
}

namespace {

// The step at the cursor, which is not at the end.
std::expected<RpnInstr, std::string> nextStep(Cursor& in) {
  const std::size_t start = in.offset();
  const std::uint8_t b = in.next();
  try {
    return step(b, in);
  } catch (const RawFailure& e) {
    return std::unexpected(fmt::format("the step at offset {} (0x{:02X}): {}", start, b, e.what()));
  }
}

} // namespace

std::expected<std::vector<RpnInstr>, std::string> decodeRaw(std::string_view bytes) {
  std::vector<RpnInstr> steps;
  Cursor in(bytes);
  while (!in.atEnd()) {
    auto decoded = nextStep(in);
    if (!decoded)
      return std::unexpected(std::move(decoded.error()));
    steps.push_back(std::move(*decoded));
  }
  return steps;
}

std::expected<std::optional<RpnInstr>, std::string> decodeFirstStep(std::string_view bytes) {
  Cursor in(bytes);
  if (in.atEnd())
    return std::nullopt;
  return nextStep(in);
}

} // namespace vornale::translator::target::nut::rpn
