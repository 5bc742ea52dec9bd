#pragma once
// Builders of steps, operands and programs for the tests of the RPN model.

#include "common/show.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

namespace vornale::translator::target::nut::rpn::testing {

inline Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values)
    out += static_cast<char>(v);
  return out;
}

inline RpnOperand num(int n) { return OpNumeric{static_cast<std::uint8_t>(n)}; }
inline RpnOperand ind(int n) { return OpIndirect{static_cast<std::uint8_t>(n)}; }
inline RpnOperand alpha(Bytes text) { return OpAlpha{std::move(text)}; }
inline RpnOperand disp(int label, std::int64_t size, std::uint64_t word) {
  return OpNumericDisp{static_cast<std::uint8_t>(label), {size, word}};
}
inline RpnOperand xrom(int m, int f, std::optional<XROMMerge> merge = std::nullopt) {
  return OpXROM{
      {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(f)}, std::nullopt, std::move(merge)};
}
inline XROMMerge mergeOf(std::optional<RpnInstr> step, std::string text = " 05") {
  std::optional<Boxed<RpnInstr>> boxed;
  if (step)
    boxed = Boxed<RpnInstr>(*step);
  return XROMMerge{boxed, SemiMergedPostfix{}, std::move(text)};
}
// A global label: the key-assignment byte 0x00, then the name.
inline RpnInstr globalLabel(std::string name) { return LBL{alpha(Bytes(1, '\0') + name)}; }

inline assembler::RpnContext rpnContext(std::int64_t line) {
  return {"prog.rpn", line, "", common::Pos<>{"prog.rpn", line, 1}};
}
inline RpnNode node(RpnInstr step, std::int64_t line = 1) {
  return assembler::INode<RpnInstr>{std::move(step), rpnContext(line)};
}
// The steps numbered from line 1.
inline Program program(std::initializer_list<RpnInstr> steps) {
  Program out;
  std::int64_t line = 1;
  for (const RpnInstr& s : steps)
    out.push_back(node(s, line++));
  return out;
}

// A node as the tests compare it: its step (none for other kinds of node)
// and its context.
using NodeView = std::pair<std::optional<RpnInstr>, assembler::Context>;
inline NodeView view(const RpnNode& n) {
  return {assembler::nodeInstr(n), assembler::nodeContext(n)};
}
inline std::vector<NodeView> view(const Program& p) {
  std::vector<NodeView> out;
  for (const RpnNode& n : p)
    out.push_back(view(n));
  return out;
}

// The steps of a program, in order.
inline std::vector<RpnInstr> steps(const Program& p) {
  std::vector<RpnInstr> out;
  for (const RpnNode& n : p)
    out.push_back(rpnInNode(n));
  return out;
}

inline Bytes encoded(const RpnInstr& step) { return compile1(step).get<RpnInstrBytes>()->bytes; }

// The message of the internal error that `f` raises.
inline std::string internalErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::MyException& e) {
    if (std::holds_alternative<common::InternalError>(e.alternative()))
      return std::get<common::InternalError>(e.alternative()).message;
    return "not an internal error";
  }
  return "no error";
}

inline std::string hex(const Bytes& b) {
  std::string out;
  for (const char c : b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (!out.empty())
      out += ' ';
    out += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

} // namespace vornale::translator::target::nut::rpn::testing
