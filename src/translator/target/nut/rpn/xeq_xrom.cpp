// Turning XEQ calls by name into XROM calls.

#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::translator::target::nut::rpn {

std::string calculatorName(const Bytes& text) {
  std::string name;
  // The cast through uint8_t comes first because char may be signed: 0xC4 would otherwise widen to
  // a huge value instead of U+00C4.
  for (const char c : text)
    common::appendUtf8(name, static_cast<char32_t>(static_cast<std::uint8_t>(c)));
  return name;
}

std::set<std::string> xeqKeepSet(const std::vector<std::string>& values) {
  std::set<std::string> words;
  for (const std::string& value : values) {
    std::u32string word;
    // The added blank ends the last word; without it "A B" would give only A.
    for (const char32_t c : common::decodeUtf8(value) + U' ') {
      if (!common::isSpaceChar(c)) {
        word += c;
        continue;
      }
      // Runs of blanks reach this point with nothing collected, and an empty name must not enter
      // the set.
      if (!word.empty())
        words.insert(common::encodeUtf8(word));
      word.clear();
    }
  }
  return words;
}

XeqTransform transformXEQfun(const std::vector<std::string>& xeqFromRom) {
  // The set is moved into the closure, so the predicate outlives the option values.
  return [keep = xeqKeepSet(xeqFromRom)](const std::string& name) { return !keep.contains(name); };
}

Program makeXROM(const XeqTransform& transform, const Program& program) {
  Program out;
  out.reserve(program.size());
  for (const RpnNode& node : program) {
    const auto* i = std::get_if<assembler::INode<RpnInstr>>(&node);
    // Each lookup passes null on, so a numeric or indirect operand ends in the else branch like
    // any other node.
    const auto* xeq = i ? i->instr.get<XEQ>() : nullptr;
    const auto* name = xeq ? xeq->operand.get<OpAlpha>() : nullptr;
    if (name && transform(calculatorName(name->text)))
      out.push_back(assembler::INode<RpnInstr>{XROM{xeq->operand}, i->context});
    else
      out.push_back(node);
  }
  return out;
}

} // namespace vornale::translator::target::nut::rpn
