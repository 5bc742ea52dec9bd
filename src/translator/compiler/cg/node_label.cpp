#include "translator/compiler/cg/node_label.hpp"

namespace vornale::translator::compiler::cg {

using enum NodeLabel;

const std::array<std::pair<NodeLabel, int>, 125> nodeLabelArity = {{
    {Add, 2},
    {AddPtr, 2},
    {And, 2},
    {Bang, 1},
    {BitExtend, 1},
    {ByRef, 2},
    {ByRefCond, 1},
    {ByRefValue, 1},
    {Call, 2},
    {CallAmigaLib, 2},
    {CallAmigaLibParamA6, 2},
    {Intrinsic, 1},
    {Param, 2},
    {ParamAsm, 2},
    {ParamStore, 2},
    {ParamLong, 2},
    {ParamLeft, 2},
    {ParamIn, 2},
    {ParamNil, 0},
    {CallParamNil, 0},
    {StoreFrameParamNil, 1},
    {CastFromPointer, 1},
    {CastToPointer, 1},
    {CastFromFunPointer, 1},
    {CastToFunPointer, 1},
    {CastUInt32ToFloat, 1},
    {CastFloatToUInt32, 1},
    {CastSInt32ToFloat, 1},
    {CastFloatToSInt32, 1},
    {CastUInt64ToFloat, 1},
    {CastFloatToUInt64, 1},
    {CastSInt64ToFloat, 1},
    {CastFloatToSInt64, 1},
    {CastUInt32ToDouble, 1},
    {CastDoubleToUInt32, 1},
    {CastSInt32ToDouble, 1},
    {CastDoubleToSInt32, 1},
    {CastUInt64ToDouble, 1},
    {CastDoubleToUInt64, 1},
    {CastSInt64ToDouble, 1},
    {CastDoubleToSInt64, 1},
    {CmpEQ, 2},
    {CmpNE, 2},
    {CmpLT, 2},
    {CmpGE, 2},
    {Deref, 1},
    {DerefVolatile, 1},
    {DerefVolatileNative, 1},
    {Div, 2},
    {Enter, 0},
    {EnterTop, 2},
    {Exit, 0},
    {Extend, 1},
    {ExtendFloat, 1},
    {Jump, 0},
    {JumpFalse, 1},
    {JumpTrue, 1},
    {Label, 0},
    {LoadConst, 0},
    {Mod, 2},
    {Mul, 2},
    {Neg, 1},
    {Not, 1},
    {Or, 2},
    {QuitExpr, 1},
    {Shrink, 1},
    {ShrinkUpper, 1},
    {ShrinkFloat, 1},
    {RefFun, 0},
    {RefRegVar, 0},
    {RefStaticVar, 0},
    {RefStackVar, 0},
    {RefStackVar0, 0},
    {RefStackVarMedium1, 0},
    {RefStackVarMedium2, 0},
    {RefStackVarLong, 0},
    {RefFrameVar, 0},
    {RefFrameVar0, 0},
    {RefFrameVarMedium1, 0},
    {RefFrameVarMedium2, 0},
    {RefFrameVarLong, 0},
    {Return, 1},
    {MoveLong, 2},
    {JumpTo, 2},
    {ValueTable, 1},
    {AllocVLA, 1},
    {DropVLA, 1},
    {InlineAssembly, 1},
    {AsmResult, 1},
    {StackCleanupSoft, 0},
    {StackCleanupAll, 0},
    {Shl, 2},
    {Shr, 2},
    {Store, 2},
    {Sub, 2},
    {SubPtr, 2},
    {Switch, 1},
    {Xor, 2},
    {FloatAdd, 2},
    {FloatSub, 2},
    {FloatMul, 2},
    {FloatDiv, 2},
    {FloatCmpEQ, 2},
    {FloatCmpNE, 2},
    {FloatCmpLT, 2},
    {FloatCmpGE, 2},
    {AddAsg, 2},
    {AndAsg, 2},
    {DivAsg, 2},
    {ModAsg, 2},
    {MulAsg, 2},
    {NegAsg, 1},
    {NotAsg, 1},
    {OrAsg, 2},
    {ShlAsg, 2},
    {ShrAsg, 2},
    {SubAsg, 2},
    {XorAsg, 2},
    {AddPtrAsg, 2},
    {SubPtrAsg, 2},
    {PostInc, 1},
    {PostDec, 1},
    {PreInc, 1},
    {PreDec, 1},
    {CmpPreDec, 2},
}};

const std::array<NodeLabel, 14> asgOperators = {AddAsg, AndAsg, DivAsg,    ModAsg,   MulAsg,
                                                NegAsg, NotAsg, OrAsg,     ShlAsg,   ShrAsg,
                                                SubAsg, XorAsg, AddPtrAsg, SubPtrAsg};

std::optional<NodeLabel> nonAsgOperator(NodeLabel label) {
  switch (label) {
  case AddAsg: return Add;
  case AndAsg: return And;
  case DivAsg: return Div;
  case ModAsg: return Mod;
  case MulAsg: return Mul;
  case NegAsg: return Neg;
  case NotAsg: return Not;
  case OrAsg: return Or;
  case ShlAsg: return Shl;
  case ShrAsg: return Shr;
  case SubAsg: return Sub;
  case XorAsg: return Xor;
  case AddPtrAsg: return AddPtr;
  case SubPtrAsg: return SubPtr;
  default: return std::nullopt;
  }
}

NodeLabel normalizeNodeLabel(NodeLabel label) { return nonAsgOperator(label).value_or(label); }

NodeLabel realRefStackVar(NodeLabel label) {
  switch (label) {
  case RefFrameVar: return RefStackVar;
  case RefFrameVar0: return RefStackVar0;
  case RefFrameVarMedium1: return RefStackVarMedium1;
  case RefFrameVarMedium2: return RefStackVarMedium2;
  case RefFrameVarLong: return RefStackVarLong;
  default: return label;
  }
}

} // namespace vornale::translator::compiler::cg
