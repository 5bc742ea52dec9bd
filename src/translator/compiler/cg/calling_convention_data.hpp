#pragma once
// The records with which the code generator decides where the arguments and
// the result of a call go: in a register, on the stack, or nowhere. Each
// value of a call is described by a request; a calling convention's stage
// chains take the requests one after another, threading an allocation
// state, and answer each with the value's allocation. Also: whether a
// register suits a request, and which target registers an allocation
// occupies.
//
// The records are generic over three types of the target's register model:
// the class key K, the register Reg in which values are passed, and the
// target register R of the frame records, an enumeration.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/enum.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::cc {

// One value to be placed.
struct Request {
  // The size of the value's type in bytes.
  common::StorageSize width;
  // The width a register must have to hold the value, when the target's
  // type sizes give one.
  std::optional<common::BitSize> bitWidth;
  QualType reqType;
  // What the value needs on the stack, the parameter block's parameter
  // alignment included.
  Alignment alignment;
  // Set on the first argument of the variable part of a call, and only
  // there.
  bool precedeDotDotDot;
};

// "int of width StorageSize {unStorageSize = 2} alignment Alignment {alignTo
// = 2}" at every precedence: the type's C text, the width and the
// alignment; the bit width and the variadic flag are not shown.
void showsPrec(std::string& out, int prec, const Request& request);

// A register width in bits as a size in bytes.
using ToSize = std::function<common::StorageSize(common::BitSize)>;

// What the stages pass from one to the next. Only registerList and
// paramBlock change; the operations and the byte order stay the target's.
template <TargetRegister Reg, common::Enumeration R> struct SAState {
  // The registers still free, in the order of their use. Absent until a
  // stage installs a list; present and empty when none is left.
  std::optional<std::vector<Reg>> registerList;
  // The block of ParametersIn into which stack-passed values are pushed.
  StackBlock<R> paramBlock;
  // The size of a type, for the values that are pushed.
  std::function<common::StorageSize(const QualType&)> sizeof_;
  ToSize storageSizeOf;
  clang::Endian endian;
};

// Where one value goes: in a register, on the stack at the place that push
// gave, or nowhere (a void value, or a result returned on the stack).
template <TargetRegister Reg> struct AllocReg { Reg reg; };
struct AllocStack {
  StackLocation location;
};
struct AllocVoid {};
template <TargetRegister Reg> using Allocation = std::variant<AllocReg<Reg>, AllocStack, AllocVoid>;

// A finished stage chain: the allocation of one value and the state for
// the next.
template <TargetRegister Reg, common::Enumeration R>
using StageChain = std::function<std::pair<Allocation<Reg>, SAState<Reg, R>>(
    const Request&, const SAState<Reg, R>&)>;

// One calling convention. The maker of conventions derives paramRegIndex
// from paramRegisters.
template <RegClassKey K, TargetRegister Reg, common::Enumeration R> struct CallingConvention {
  StageChain<Reg, R> params;
  StageChain<Reg, R> result;
  // The classes whose registers a call destroys, and those it uses.
  std::vector<K> trashed;
  std::vector<K> usedByCall;
  // The registers that carry arguments, in the convention's order.
  std::vector<Reg> paramRegisters;
  std::vector<Reg> paramListResources;
  std::vector<Reg> resultRegisters;
  // A register's position in paramRegisters, from 0.
  std::function<std::int64_t(const Reg&)> paramRegIndex;
  NodeLabel callNodeLabel;
};

// Whether the register suits the request: by the bit width alone when the
// request has one, else by the register's width in bytes; a wider register
// does not fit.
template <TargetRegister Reg>
bool fits(const Request& request, const ToSize& toSize, const Reg& reg) {
  const std::int64_t width = regWidth(reg);
  if (request.bitWidth)
    return request.bitWidth->unBitSize == width;
  return toSize(common::BitSize{width}) == request.width;
}

// The enumeration numbers of the target registers that an allocation
// occupies: those of every elementary part of its register, each once;
// none for a value on the stack or nowhere.
template <TargetRegister Reg, typename TargetRegistersOf>
IntSet allocSet(const TargetRegistersOf& targetRegistersOf, const Allocation<Reg>& allocation) {
  IntSet occupied;
  if (const auto* in = std::get_if<AllocReg<Reg>>(&allocation))
    for (const Reg& part : regParts(in->reg))
      for (const auto& target : targetRegistersOf(part))
        occupied = occupied.insert(common::fromEnum(target));
  return occupied;
}

} // namespace vornale::translator::compiler::cg::cc
