// Resolving numbered jumps: the distance model, the choice of forms and the
// displacement words.

#include "translator/target/nut/rpn/jumps.hpp"

#include "common/show.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace vornale::translator::target::nut::rpn {

namespace {

using INode = assembler::INode<RpnInstr>;

std::uint64_t word(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// In RAM the low bits of a displacement count whole registers, the three
// bits above them the remaining bytes; `shift` places those bytes. Program
// steps run towards lower addresses there, so the top bit (`backward`)
// marks a jump towards the start of the program, as the calculator sets it.
std::uint64_t registersAndBytes(std::int64_t d, int shift, std::uint64_t backward) {
  const std::int64_t a = d < 0 ? -d : d;
  return (d < 0 ? backward : 0) | (word(a % 7) << shift) | word(a / 7);
}

std::uint64_t ramEncode(std::int64_t size, std::int64_t d) {
  if (size == 2) {
    if (d > 111 || d < -111)
      common::internalError("shortEncoding: distance beyond the two-byte form");
    return registersAndBytes(d, 4, 0x80);
  }
  if (size == 3)
    return registersAndBytes(d, 9, 0x1000);
  common::internalError("encodeIt: a jump form of " + std::to_string(size) + " bytes");
}

std::uint64_t romEncode(std::int64_t size, std::int64_t d) {
  const std::uint64_t a = word(d < 0 ? -d : d);
  if (size == 2) {
    if (a > 127)
      common::internalError("shortEncoding: distance beyond the two-byte form");
    return d >= 0 ? 0x80 + a : a;
  }
  if (size == 3)
    return d >= 0 ? 0x1000 + a : a;
  common::internalError("encodeIt: a jump form of " + std::to_string(size) + " bytes");
}

// The numbered label or jump that a step is, with its (current, largest)
// size; nothing for every other step.
using Size = std::pair<std::int64_t, std::int64_t>;

std::optional<Size> ownNodeSize(const RpnInstr& step) {
  if (const auto* s = step.get<LBL>())
    if (const auto* o = s->operand.get<OpNumeric>())
      return o->value <= 14 ? Size{1, 1} : Size{2, 2};
  if (const auto* s = step.get<GTO>())
    if (const auto* o = s->operand.get<OpNumeric>())
      return o->value <= 14 ? Size{2, 3} : Size{3, 3};
  if (const auto* s = step.get<XEQ>(); s && s->operand.get<OpNumeric>())
    return Size{3, 3};
  return std::nullopt;
}

// The label number a numbered jump names.
std::optional<std::uint8_t> jumpLabel(const RpnInstr& step) {
  const RpnOperand* op = nullptr;
  if (const auto* s = step.get<GTO>())
    op = &s->operand;
  else if (const auto* s = step.get<XEQ>())
    op = &s->operand;
  if (const auto* o = op ? op->get<OpNumeric>() : nullptr)
    return o->value;
  return std::nullopt;
}

std::optional<std::uint8_t> labelNumber(const RpnInstr& step) {
  if (const auto* s = step.get<LBL>())
    if (const auto* o = s->operand.get<OpNumeric>())
      return o->value;
  return std::nullopt;
}

// The distance model: the nodes in program order, each with the index of its
// step in the program (none for a run of other steps).
struct Model {
  std::vector<InstrInfo> nodes;
  std::vector<std::optional<std::size_t>> stepIndex;
  Messages messages;

  void add(InstrInfo node, std::optional<std::size_t> index) {
    nodes.push_back(std::move(node));
    stepIndex.push_back(index);
  }
};

RpnInstr runPlaceholder(std::int64_t length) {
  return RpnInstrBytes{Bytes(static_cast<std::size_t>(length), '\x40')};
}

Model layOut(const std::vector<const INode*>& steps) {
  Model model;
  std::int64_t runStart = 0;
  std::int64_t runLength = 0;
  const INode* unsized = nullptr;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const RpnInstr& step = steps[i]->instr;
    const auto size = ownNodeSize(step);
    if (!size) {
      if (step.get<RpnMCODE>())
        unsized = unsized ? unsized : steps[i];
      else
        runLength += sizeOf(step);
      continue;
    }
    if (unsized) {
      model.messages.push_back(
          atStep(unsized->context, "a machine-code step has no size in bytes and cannot come "
                                   "before a numbered label or jump: " +
                                       common::show(step)));
      unsized = nullptr;
    }
    if (runLength != 0)
      model.add({runPlaceholder(runLength), std::nullopt, runStart, {runLength, runLength}},
                std::nullopt);
    const std::int64_t offset = runStart + runLength;
    model.add({step, std::nullopt, offset, *size}, i);
    runStart = offset + size->first;
    runLength = 0;
  }
  model.add({runPlaceholder(runLength), std::nullopt, runStart, {runLength, runLength}},
            std::nullopt);
  return model;
}

// Every jump reaches the first label of its number after it, else the
// first one in the program.
void resolveDestinations(std::vector<InstrInfo>& nodes) {
  std::map<std::uint8_t, std::vector<std::int64_t>> labels;
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (const auto n = labelNumber(nodes[k].rpn))
      labels[*n].push_back(static_cast<std::int64_t>(k));
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const auto n = jumpLabel(nodes[k].rpn);
    if (!n)
      continue;
    const auto found = labels.find(*n);
    if (found == labels.end())
      continue;
    const auto& list = found->second;
    const auto after = std::ranges::upper_bound(list, static_cast<std::int64_t>(k));
    nodes[k].destination = after != list.end() ? *after : list.front();
  }
}

std::int64_t distance(const std::vector<InstrInfo>& nodes, const InstrInfo& jump) {
  if (!jump.destination)
    return 0;
  const std::int64_t target = nodes[static_cast<std::size_t>(*jump.destination)].offset;
  if (jump.size.first == 3)
    return target - jump.offset - 1;
  if (jump.size.first == 2)
    return target - jump.offset - 2;
  common::internalError("jumpOptimize: a jump of " + std::to_string(jump.size.first) + " bytes");
}

// Grows the GTO steps whose distance the short form cannot hold, from the
// end of the program to its start, until a pass grows none.
void chooseForms(const JumpRules& rules, std::vector<InstrInfo>& nodes) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t k = nodes.size(); k-- > 0;) {
      InstrInfo& node = nodes[k];
      if (!node.rpn.get<GTO>())
        continue;
      const auto [current, largest] = node.size;
      if (current >= largest || !rules.longp(distance(nodes, node)))
        continue;
      node.size = {largest, largest};
      for (std::size_t later = k + 1; later < nodes.size(); ++later)
        nodes[later].offset += largest - current;
      changed = true;
    }
  }
}

RpnInstr resolved(const RpnInstr& step, std::int64_t size, std::uint64_t word) {
  const auto disp = [&](const RpnOperand& op) -> RpnOperand {
    return OpNumericDisp{op.get<OpNumeric>()->value, {size, word}};
  };
  if (const auto* s = step.get<GTO>())
    return GTO{disp(s->operand)};
  return XEQ{disp(step.get<XEQ>()->operand)};
}

// A message for each step text of a jump whose label is missing, at the
// first jump with that text.
Messages unresolvedMessages(const Model& model, const std::vector<const INode*>& steps) {
  std::vector<std::string> texts;
  Messages messages;
  for (std::size_t k = 0; k < model.nodes.size(); ++k) {
    const InstrInfo& node = model.nodes[k];
    if (!jumpLabel(node.rpn) || node.destination)
      continue;
    std::string text = common::show(node.rpn);
    if (std::ranges::find(texts, text) != texts.end())
      continue;
    messages.push_back(
        atStep(steps[*model.stepIndex[k]]->context, "unable find matching label(s) for: " + text));
    texts.push_back(std::move(text));
  }
  return messages;
}

} // namespace

const JumpRules ramJumps{[](std::int64_t d) { return d > 111 || d < -111; }, ramEncode, 3583,
                         false};
const JumpRules romJumps{[](std::int64_t d) { return d > 127 || d < -127; }, romEncode, 4095, true};

std::expected<Program, Messages> jumpOptimize(const JumpRules& rules, const Program& program) {
  std::vector<const INode*> steps;
  steps.reserve(program.size());
  for (const RpnNode& node : program) {
    const auto* i = std::get_if<INode>(&node);
    if (!i)
      common::internalError("jumpOptimize: not an instruction node");
    steps.push_back(i);
  }

  Model model = layOut(steps);
  std::vector<InstrInfo>& nodes = model.nodes;
  resolveDestinations(nodes);
  if (Messages unresolved = unresolvedMessages(model, steps);
      rules.labelsRequired && !unresolved.empty())
    return std::unexpected(std::move(unresolved));
  if (!model.messages.empty())
    return std::unexpected(std::move(model.messages));
  chooseForms(rules, nodes);

  Program out = program;
  Messages messages;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const InstrInfo& node = nodes[k];
    if (!jumpLabel(node.rpn))
      continue;
    const std::size_t index = *model.stepIndex[k];
    const std::int64_t d = distance(nodes, node);
    if (d > rules.longLimit || d < -rules.longLimit) {
      messages.push_back(atStep(
          steps[index]->context,
          fmt::format("the jump distance of {} bytes is more than the {} that a jump holds: {}",
                      d < 0 ? -d : d, rules.longLimit, common::show(node.rpn))));
      continue;
    }
    const std::int64_t size = node.size.first;
    out[index] = INode{resolved(node.rpn, size, rules.encodeIt(size, d)), steps[index]->context};
  }
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return out;
}

} // namespace vornale::translator::target::nut::rpn
