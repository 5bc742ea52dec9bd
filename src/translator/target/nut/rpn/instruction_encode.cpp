// The bytes of a step, its size, and the checks that its fields fit.

#include "common/overloaded.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <fmt/format.h>

namespace vornale::translator::target::nut::rpn {

namespace {

// The widest values the fields of the encodings hold.
constexpr std::size_t maxText = 15;       // the count shares a byte with 0xF0
constexpr std::uint8_t maxOperand = 0x7F; // bit 7 marks an indirect operand or a direction
// Five bits of module and six of function, which xromBytes packs into the two bytes of a call.
constexpr std::uint8_t maxXromModule = 31;
constexpr std::uint8_t maxXromFunction = 63;
// Short labels are stored as 0x01 + label and short GTOs as 0xB1 + label, so label 14 gives 0x0F
// and 0xBF, the last byte of each range.
constexpr std::uint8_t maxShortLabel = 14;
constexpr std::uint64_t maxShortWord = 0xFF;
// Thirteen bits: bit 12 is the direction, the low twelve go into the first two bytes of the jump.
constexpr std::uint64_t maxLongWord = 0x1FFF;

// The prefix is fixed, so the message starts with compile1 even when sizeOf led here.
[[noreturn]] void noEncoding(std::string_view what) {
  common::internalError("compile1: " + std::string(what) + " has no encoding");
}

// Keeps the low eight bits and drops the rest without notice. Field widths must therefore be
// checked before bytes are built.
char byte(unsigned value) { return static_cast<char>(value & 0xFF); }

// A lead of 0 means no lead byte, as for a plain text. With lead 0x1D, the text AB gives 1D F2 41
// 42. A text of 16 bytes would turn the count byte into 0x100, cut to 0x00.
Bytes textStep(unsigned lead, const Bytes& text) {
  Bytes out;
  if (lead != 0)
    out += byte(lead);
  out += byte(0xF0 + static_cast<unsigned>(text.size()));
  out += text;
  return out;
}

// The module number is split across the bytes: its upper three bits go into the first, its lower
// two above the function number. For XROM 10,5: 0xA0 + 2 is A2, and (2 << 6) + 5 is 85.
Bytes xromBytes(const OpXROM& o) {
  const auto [m, f] = o.number;
  return {byte(0xA0 + (m >> 2)), byte(((m & 3u) << 6) + f)};
}

// Gives null for an operand of another kind, for a call without a merge and for a merge without a
// step. Otherwise the pointer leads into the operand, which must outlive it.
const RpnInstr* mergedStep(const RpnOperand& op) {
  const std::optional<XROMMerge>* merge = nullptr;
  if (const auto* o = op.get<OpXROM>())
    merge = &o->merge;
  else if (const auto* o = op.get<OpXROMLocal>())
    merge = &o->merge;
  if (merge && *merge && (*merge)->step)
    return &**(*merge)->step;
  return nullptr;
}

// Does not look at field widths: too large a value would lose its high bits in byte(). encodeSteps
// checks first, while sizeOf uses only the lengths, which such a value does not change.
std::vector<Bytes> encodeUnchecked(const RpnInstr& step);

// Resolving a jump replaces OpNumeric by OpNumericDisp, so a plain number here means that the
// jump's form is not yet chosen.
bool isUnresolvedJump(const RpnInstr& step) {
  if (const auto* s = step.get<GTO>())
    return s->operand.get<OpNumeric>() != nullptr;
  if (const auto* s = step.get<XEQ>())
    return s->operand.get<OpNumeric>() != nullptr;
  return false;
}

// GTO and XEQ share this layout and differ in their lead bytes, in the indirect bit and in the
// two-byte form, which only GTO has.
Bytes jumpBytes(unsigned textLead, unsigned indirectBit, unsigned longLead, bool isGTO,
                const RpnOperand& op) {
  return std::visit(
      common::overloaded{
          [&](const OpAlpha& o) { return textStep(textLead, o.text); },
          [&](const OpIndirect& o) {
            // Both instructions use 0xAE; bit 7 of the operand tells them apart. GTO IND 5 is AE
            // 05 and XEQ IND 5 is AE 85.
            return Bytes{byte(0xAE), byte(o.value + indirectBit)};
          },
          [&](const OpNumericDisp& o) {
            const auto [size, w] = o.displacement;
            // GTO 03 with word 0x85 becomes B4 85. An XEQ of size 2 fails this test and ends in
            // the internal error below.
            if (size == 2 && isGTO)
              return Bytes{byte(0xB1 + o.label), byte(w)};
            if (size != 3)
              noEncoding(fmt::format("a {}-byte {} jump", size, isGTO ? "GTO" : "XEQ"));
            // The direction moves from bit 12 of the word to bit 7 of the label byte, and the mask
            // 0xF keeps it out of the lead byte. For GTO 03 with 0x1123: D0 + 1, then 23, then 03
            // | 80, which gives D1 23 83.
            const unsigned forward = (w & 0x1000) != 0 ? 0x80 : 0;
            return Bytes{byte(longLead + ((w >> 8) & 0xF)), byte(w), byte(o.label | forward)};
          },
          [&](const auto&) -> Bytes {
            noEncoding(isGTO ? "GTO with this operand" : "XEQ with this operand");
          },
      },
      op.alternative());
}

std::vector<Bytes> encodeUnchecked(const RpnInstr& step) {
  return step.visit(common::overloaded{
      [](const RpnInstrBytes& s) { return std::vector<Bytes>{s.bytes}; },
      [](const RpnNumber& s) { return std::vector<Bytes>{s.bytes}; },
      [](const RpnAlpha& s) { return std::vector<Bytes>{textStep(0, s.bytes)}; },
      [](const XROM& s) {
        const auto* o = s.operand.get<OpXROM>();
        if (!o)
          noEncoding("an XROM call by name");
        std::vector<Bytes> out{xromBytes(*o)};
        // The merged step is encoded by the same function and appended as entries of its own, so
        // callers can still tell the memory steps apart.
        if (const RpnInstr* merged = mergedStep(s.operand))
          for (Bytes& b : encodeUnchecked(*merged))
            out.push_back(std::move(b));
        return out;
      },
      [](const LBL& s) {
        // A label byte 0xCF with an indirect operand has no meaning on
        // the calculator, but raw programs may hold one: it keeps its
        // two bytes.
        if (s.operand.get<OpIndirect>())
          return std::vector<Bytes>{rpn2(0xCF, s.operand)};
        const auto* o = s.operand.get<OpNumeric>();
        // A global label also ends here, as its text can be written only inside an RpnChain that
        // supplies the link.
        if (!o)
          noEncoding("a label without its chain or number");
        if (o->value <= maxShortLabel)
          return std::vector<Bytes>{{byte(o->value + 1)}};
        return std::vector<Bytes>{{byte(0xCF), byte(o->value)}};
      },
      [](const GTO& s) { return std::vector<Bytes>{jumpBytes(0x1D, 0, 0xD0, true, s.operand)}; },
      [](const XEQ& s) {
        return std::vector<Bytes>{jumpBytes(0x1E, 0x80, 0xE0, false, s.operand)};
      },
      [](const RpnChain& s) {
        if (s.chain.size() != 2)
          noEncoding("a chain link that is not two bytes");
        if (s.step->get<END>())
          return std::vector<Bytes>{s.chain + byte(0x09)};
        const auto* label = s.step->get<LBL>();
        const auto* text = label ? label->operand.get<OpAlpha>() : nullptr;
        if (!text)
          noEncoding("a chain around a step that is no global label or END");
        // The text includes the key-assignment byte, so the label AB has count 3: link C0 01 gives
        // C0 01 F3 00 41 42.
        return std::vector<Bytes>{s.chain + textStep(0, text->text)};
      },
      [](const RpnMCODE&) -> std::vector<Bytes> { noEncoding("a machine-code step"); },
      [](const END&) -> std::vector<Bytes> { noEncoding("END without its chain"); },
      [](const auto& s) -> std::vector<Bytes> {
        using S = std::remove_cvref_t<decltype(s)>;
        // Only RCL and STO have one-byte forms, for direct registers 0 to 15: RCL 15 is 2F, RCL 16
        // is 90 10. Indirect operands take the two-byte form whatever the register.
        if constexpr (std::same_as<S, RCL> || std::same_as<S, STO>) {
          if (const auto* o = s.operand.template get<OpNumeric>(); o && o->value < 16)
            return {{byte((std::same_as<S, RCL> ? 0x20 : 0x30) + o->value)}};
        }
        // The alternatives left for this lambda are all RegisterStep types. A new alternative
        // without a `code` member needs its own lambda above, or this line does not compile.
        return {rpn2(S::code, s.operand)};
      },
  });
}

// --- Naming steps in messages --------------------------------------------

std::string xromName(const OpXROM& o) {
  return fmt::format("XROM {},{}", o.number.first, o.number.second);
}

template <typename S> std::string stepName(const S& s) { return common::show(RpnInstr{s}); }

std::string tooLong(std::string_view what, std::size_t length, std::size_t limit,
                    std::string_view step) {
  return fmt::format("{} of {} characters is longer than {}: {}", what, length, limit, step);
}

// Above 127 a direct operand would set the indirect bit: RCL 200 would get the same bytes, 90 C8,
// as RCL IND 72. Operands of other kinds give no fault here; the encoder rejects them.
template <typename S> std::optional<std::string> operandFault(std::string_view what, const S& s) {
  const auto above = [&](std::string_view kind, unsigned value) {
    return fmt::format("{} {} is above {}: {}", kind, value, maxOperand, stepName(s));
  };
  if (const auto* o = s.operand.template get<OpNumeric>(); o && o->value > maxOperand)
    return above(what, o->value);
  if (const auto* o = s.operand.template get<OpIndirect>(); o && o->value > maxOperand)
    return above("indirect register", o->value);
  return std::nullopt;
}

template <typename S> std::optional<std::string> jumpFault(const S& s) {
  if (const auto* o = s.operand.template get<OpAlpha>(); o && o->text.size() > maxText)
    return tooLong("label", o->text.size(), maxText, stepName(s));
  if (const auto* o = s.operand.template get<OpNumericDisp>()) {
    const auto [size, w] = o->displacement;
    if (o->label > maxOperand)
      return fmt::format("label {} is above {}: {}", o->label, maxOperand, stepName(s));
    // Label 15 would give 0xB1 + 15 = 0xC0, past the last short GTO byte.
    if (size == 2 && o->label > maxShortLabel)
      return fmt::format("label {} is above {} and has no two-byte jump: {}", o->label,
                         maxShortLabel, stepName(s));
    // Sizes other than 2 and 3 pass without a message, and jumpBytes raises the internal error for
    // them.
    if ((size == 2 && w > maxShortWord) || (size == 3 && w > maxLongWord))
      return fmt::format("jump displacement {:#x} does not fit the {}-byte form: {}", w, size,
                         stepName(s));
    return std::nullopt;
  }
  return operandFault("label", s);
}

} // namespace

// Widths are the caller's concern: indirect register 127 gives 0xFF, but 128 would wrap to 0x00.
Bytes rpn2(std::uint8_t code, const RpnOperand& operand) {
  if (const auto* o = operand.get<OpNumeric>())
    return {byte(code), byte(o->value)};
  if (const auto* o = operand.get<OpIndirect>())
    return {byte(code), byte(o->value + 0x80u)};
  common::internalError("rpn2: a register instruction takes only register operands");
}

// Gives the first fault found, and follows chains and merged steps down to the step that holds the
// field.
std::optional<std::string> fieldWidthFault(const RpnInstr& step) {
  return step.visit(common::overloaded{
      [](const RpnAlpha& s) -> std::optional<std::string> {
        if (s.bytes.size() > maxText)
          return tooLong("text", s.bytes.size(), maxText, alphaText(s.bytes));
        return std::nullopt;
      },
      [](const XROM& s) -> std::optional<std::string> {
        if (const auto* o = s.operand.get<OpXROM>()) {
          if (o->number.first > maxXromModule)
            return fmt::format("XROM module number {} is above {}: {}", o->number.first,
                               maxXromModule, xromName(*o));
          if (o->number.second > maxXromFunction)
            return fmt::format("XROM function number {} is above {}: {}", o->number.second,
                               maxXromFunction, xromName(*o));
        }
        // The message then names the merged step, not the call. A call by name has no numbers to
        // check and comes straight here.
        if (const RpnInstr* merged = mergedStep(s.operand))
          return fieldWidthFault(*merged);
        return std::nullopt;
      },
      [](const LBL& s) -> std::optional<std::string> {
        // The text of a global label holds its key-assignment byte first.
        if (const auto* o = s.operand.get<OpAlpha>(); o && o->text.size() > maxText)
          return tooLong("global label", o->text.size() - 1, maxText - 1, stepName(s));
        return operandFault("label", s);
      },
      [](const GTO& s) { return jumpFault(s); },
      [](const XEQ& s) { return jumpFault(s); },
      [](const RpnChain& s) { return fieldWidthFault(*s.step); },
      [](const auto& s) -> std::optional<std::string> {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (isRegisterStep<S>)
          return operandFault("register operand", s);
        return std::nullopt;
      },
  });
}

// A fault is an internal error at this point, so messages meant for the user have to come from
// fieldWidthFault beforehand.
std::vector<Bytes> encodeSteps(const RpnInstr& step) {
  if (const auto fault = fieldWidthFault(step))
    common::internalError("compile1: " + *fault);
  return encodeUnchecked(step);
}

RpnInstr compile1(const RpnInstr& step) {
  // Makes the function idempotent: its own result passes through unchanged.
  if (step.get<RpnInstrBytes>())
    return step;
  Bytes bytes;
  for (const Bytes& b : encodeSteps(step))
    bytes += b;
  return RpnInstrBytes{std::move(bytes)};
}

// Shapes that encodeUnchecked would reject but whose size is known are answered first: global
// labels, calls by name, a bare END and unresolved jumps.
std::int64_t sizeOf(const RpnInstr& step) {
  if (const auto* s = step.get<RpnInstrBytes>())
    return static_cast<std::int64_t>(s->bytes.size());
  // Two link bytes and the count byte precede the text. The label AB, with its key byte, takes 3 +
  // 3 = 6.
  if (const auto* s = step.get<LBL>())
    if (const auto* o = s->operand.get<OpAlpha>())
      return 3 + static_cast<std::int64_t>(o->text.size());
  if (const auto* s = step.get<XROM>()) {
    const RpnInstr* merged = mergedStep(s->operand);
    return 2 + (merged ? sizeOf(*merged) : 0);
  }
  if (step.get<END>())
    return 3;
  // A numbered jump not yet resolved counts at its largest form.
  if (isUnresolvedJump(step))
    return 3;
  std::int64_t size = 0;
  for (const Bytes& b : encodeUnchecked(step))
    size += static_cast<std::int64_t>(b.size());
  return size;
}

} // namespace vornale::translator::target::nut::rpn
