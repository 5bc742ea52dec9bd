#pragma once
// The stack frames of one function as the code generator keeps them: the
// stacks, each a sequence of regions in frame order with one block per
// region; what each block holds; where every variable kept on a stack
// lies; and which stacks hold each region. This module only builds, reads
// and shows frames; cg/stack.hpp works on them.
//
// The records are generic over the target's register type R, an
// enumeration of common/enum.hpp that keys the offsets of a register save
// block. Maps keyed by enumerations iterate in declaration order, which for
// regions is frame order.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

// Where each variable kept on a stack lies: its byte offset from the start
// of its region's block, and that region.
using VariablePlaces = il::VarIdentSSAMap<std::pair<expr::Expr, StackRegionIdent>>;

// The parts of a block of dynamically sized parts, each with its size.
struct Spill {
  common::StorageSize size;
};
struct CallBlock {
  common::StorageSize size;
};
struct StackGarbage {
  common::StorageSize size;
};
struct Temporary {
  common::StorageSize size;
};
struct ReturnSpace {
  common::StorageSize size;
};
using Dynamic = std::variant<Spill, CallBlock, StackGarbage, Temporary, ReturnSpace>;

common::StorageSize dynamicSize(const Dynamic& part);

// What a block holds, by alternative:
// - the automatic area once laid out: the place of every variable in it and
//   the area's size, padded to the block's alignment;
struct AutoSlots {
  VariablePlaces placement;
  common::StorageSize size;
};
// - a block filled by pushing values: the bytes reserved so far, which is
//   the offset of the next free byte;
struct Slots {
  common::StorageSize slotPointer;
};
// - a register save block: the size of the saved registers, and each saved
//   register's offset from the start of the block;
template <common::Enumeration R> struct RegisterSlots {
  common::StorageSize registerBlockSize;
  std::map<R, common::StorageSize> registerOffsets;
};
// - a block of dynamically sized parts, in order;
struct DynamicSlots {
  std::vector<Dynamic> parts;
};
// - a fixed amount of space.
struct SomeSpace {
  common::StorageSize size;
};
template <common::Enumeration R>
using BlockSlots = std::variant<AutoSlots, Slots, RegisterSlots<R>, DynamicSlots, SomeSpace>;

// The fields of one alternative, read from any: the others fail with "No
// match in record selector" and the field's name.
template <common::Enumeration R> common::StorageSize slotPointer(const BlockSlots<R>& slots) {
  if (const auto* s = std::get_if<Slots>(&slots))
    return s->slotPointer;
  common::noMatchInRecordSelector("slotPointer");
}
template <common::Enumeration R> common::StorageSize registerBlockSize(const BlockSlots<R>& slots) {
  if (const auto* s = std::get_if<RegisterSlots<R>>(&slots))
    return s->registerBlockSize;
  common::noMatchInRecordSelector("registerBlockSize");
}
template <common::Enumeration R>
const std::map<R, common::StorageSize>& registerOffsets(const BlockSlots<R>& slots) {
  if (const auto* s = std::get_if<RegisterSlots<R>>(&slots))
    return s->registerOffsets;
  common::noMatchInRecordSelector("registerOffsets");
}

// The contents of one region.
template <common::Enumeration R> struct StackBlock {
  StackRegionIdent blockKey;
  BlockSlots<R> blockSlots;
  Alignment blockAlign;
  // The alignment of the parameters in a block of ParametersIn, when its
  // stack description or calling convention gives one.
  std::optional<Alignment> blockParamAlign;
};

// One stack: its regions in frame order, and the block of each.
template <common::Enumeration R> struct Stack {
  std::vector<StackRegionIdent> stackRegionOrder;
  std::map<StackRegionIdent, StackBlock<R>> stackRegions;
};

template <common::Enumeration R> struct StackFrames {
  std::map<StackIdent, Stack<R>> stacks;
  VariablePlaces variables;
  // The stacks whose region order names each region.
  std::map<StackRegionIdent, std::vector<StackIdent>> inStack;
};

template <common::Enumeration R> inline const StackFrames<R> noStackFrames{};

// Text forms: records as "Name {field = value, ...}", alternatives without
// field names as the name and the fields, parenthesised as arguments.
void showsPrec(std::string& out, int prec, const Dynamic& part);
void showsPrec(std::string& out, int prec, const AutoSlots& slots);
void showsPrec(std::string& out, int prec, const Slots& slots);
void showsPrec(std::string& out, int prec, const DynamicSlots& slots);
void showsPrec(std::string& out, int prec, const SomeSpace& slots);

template <common::Enumeration R>
void showsPrec(std::string& out, int prec, const RegisterSlots<R>& slots) {
  common::showRecord(out, prec, "RegisterSlots",
                     common::field("registerBlockSize", slots.registerBlockSize),
                     common::field("registerOffsets", slots.registerOffsets));
}

template <common::Enumeration R>
void showsPrec(std::string& out, int prec, const BlockSlots<R>& slots) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, slots);
}

template <common::Enumeration R>
void showsPrec(std::string& out, int prec, const StackBlock<R>& block) {
  common::showRecord(out, prec, "StackBlock", common::field("blockKey", block.blockKey),
                     common::field("blockSlots", block.blockSlots),
                     common::field("blockAlign", block.blockAlign),
                     common::field("blockParamAlign", block.blockParamAlign));
}

template <common::Enumeration R> void showsPrec(std::string& out, int prec, const Stack<R>& stack) {
  common::showRecord(out, prec, "Stack", common::field("stackRegionOrder", stack.stackRegionOrder),
                     common::field("stackRegions", stack.stackRegions));
}

template <common::Enumeration R>
void showsPrec(std::string& out, int prec, const StackFrames<R>& frames) {
  common::showRecord(out, prec, "StackFrames", common::field("stacks", frames.stacks),
                     common::field("variables", frames.variables),
                     common::field("inStack", frames.inStack));
}

} // namespace vornale::translator::compiler::cg
