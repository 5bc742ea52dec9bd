#pragma once
// The evaluator's folding of C's operators over constant leaves: the
// arithmetic, bitwise and shift operators, division and remainder, the
// unary operators, the comparisons, && || and ?: with C's rule that only
// the operands C evaluates are reduced, the comma and `sizeof` of a type.
// Also the integer and floating primitives they share and the truth value of
// a constant leaf.
//
// Integer constants are LoadConst leaves holding a plain number, carried as
// a signed 64-bit two's complement pattern; integer results are computed on
// std::uint64_t, so that overflow wraps, and are then cut and extended to the
// operator's type by the value assembler's `newValue`. Floats and doubles
// are computed in their own precision, never widened. The folds look only at
// the operator node's type, never at an operand's.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/node_label.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::expression {

// What a fold needs of the evaluation that runs it: the value assembler,
// which makes integer result leaves, and the evaluation failure of the whole
// expression, whose text is made only when it is reported.
struct FoldServices {
  const ValueAssembleModule& values;
  std::function<std::string()> failure;
};

// --- Constant leaves -------------------------------------------------------------

// The number of a LoadConst leaf holding a plain number; a LoadConst of any
// other expression (a symbol, an address form) is no integer constant.
std::optional<std::int64_t> integerConstant(const ExpressionTree& tree);
std::optional<float> floatConstant(const ExpressionTree& tree);
std::optional<double> doubleConstant(const ExpressionTree& tree);
// The integer as a constant of the type, by the value assembler's
// `newValue`, or its failure.
TreeResult integerLeaf(const FoldServices& services, const DQT& type, std::int64_t n);

// --- Primitives ------------------------------------------------------------------

// A shift by 64 or more (a signed count) gives 0; any other count, a
// negative one included, shifts by its low six bits.
std::int64_t shiftLeftInt64(std::int64_t a, std::int64_t b);
// Arithmetic: a count of 64 or more gives -1 for a negative a and 0
// otherwise; other counts as for the left shift.
std::int64_t shiftRightInt64(std::int64_t a, std::int64_t b);
// Logical, on the 64-bit pattern: a count of 64 or more gives 0.
std::int64_t shiftRightLogical64(std::int64_t a, std::int64_t b);

// An operator's operation on each floating precision.
struct FloatingOperations {
  float (*single)(float, float);
  double (*twice)(double, double);
};

// The floating operations of Add, Sub, Mul, Div (IEEE) and Mod (the floored
// remainder x - y·floor(x/y), of the sign of y; NaN for a zero divisor or an
// infinite or NaN operand); none for any other label.
std::optional<FloatingOperations> floatOperations(translator::compiler::il::NodeLabel label);

// The low n bytes of v as a signed piece, and v shifted right past them.
struct SignedPiece {
  // The piece, sign-extended from its top bit, typed as the signed integer
  // of its width; widths other than 8, 16, 32, 64 or 128 bits have no
  // integer kind and fail.
  std::expected<IntegralValue<translator::target::nut::Reg, DQT>, std::string> piece;
  std::int64_t remaining;
};
SignedPiece takeSignedBytes(std::int64_t count, std::int64_t v);

// 0 for the integer constant 0, for a float or double zero of either sign
// and for an address leaf holding address 0 without a bank; 1 for every
// other leaf of those kinds (a NaN, a LoadConst of any expression, an
// address in a bank); none for any other tree, a bit-field address included.
std::optional<std::int64_t> constantTruthValue(const ExpressionTree& tree);

// For a constant step of exactly 1 and an operand of pointer type (also
// through typedefs), the step of the size of the pointee, typed as the step
// was; any other tree as it is.
ExpressionTree pointerStep(const ValueAssembleModule& values, const DQT& operandType,
                           const ExpressionTree& tree);

// --- Binary folds ----------------------------------------------------------------------

using IntegerOperation = std::int64_t (*)(std::int64_t, std::int64_t);
using UnsignedOperation = std::uint64_t (*)(std::uint64_t, std::uint64_t);

// op over two integer constants; anything else is the evaluation failure.
TreeResult foldIntegral(const FoldServices& services, IntegerOperation op, const DQT& type,
                        const ExpressionTree& left, const ExpressionTree& right);
TreeResult foldAnd(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                   const ExpressionTree& right);
TreeResult foldOr(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                  const ExpressionTree& right);
// Two integer constants by intOp; with floating operations, also two floats
// or two doubles in their own precision. Mixed kinds fail.
TreeResult foldArithmetic(const FoldServices& services, IntegerOperation intOp,
                          std::optional<FloatingOperations> floating, const DQT& type,
                          const ExpressionTree& left, const ExpressionTree& right);
// Two floats or two doubles only: the division and remainder of a floating
// operator type, where integer constants are not expected.
TreeResult foldFloating(const FoldServices& services, FloatingOperations floating, const DQT& type,
                        const ExpressionTree& left, const ExpressionTree& right);
// The divisor is tested first: "division by zero" even for a dividend that
// is no constant. A signed operator type takes the signed operation, any
// other the unsigned one on the 64-bit patterns.
TreeResult foldDivision(const FoldServices& services, IntegerOperation signedOp,
                        UnsignedOperation unsignedOp, const DQT& type, const ExpressionTree& left,
                        const ExpressionTree& right);
// Arithmetic for a signed (or floating) operator type, logical otherwise.
TreeResult foldShiftRight(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                          const ExpressionTree& right);

// The fold of the binary operator of the label as C computes it: Add, Sub,
// Mul, And, Or, Xor, Shl, Shr, and Div and Mod (truncating for integers, IEEE
// division and the floored remainder for a floating operator type); none for
// any other label.
std::optional<TreeResult> foldBinaryOperator(const FoldServices& services,
                                             translator::compiler::il::NodeLabel label,
                                             const DQT& type, const ExpressionTree& left,
                                             const ExpressionTree& right);

// --- Unary folds: none when the operand is no constant they take --------------------

std::optional<TreeResult> foldComplement(const FoldServices& services, const DQT& type,
                                         const ExpressionTree& operand);
std::optional<TreeResult> foldNegation(const FoldServices& services, const DQT& type,
                                       const ExpressionTree& operand);
std::optional<TreeResult> foldLogicalNot(const FoldServices& services, const DQT& type,
                                         const ExpressionTree& operand);

// --- Comparisons, logic, comma, sizeof -------------------------------------------------

// The int constant 1 or 0 of the evaluator. The operator type chooses the
// kind of operands: doubles for a 64-bit floating type, floats for a 32-bit
// one, integers otherwise (an address leaf by its address number), compared
// signed only for a signed type.
TreeResult foldComparison(const FoldServices& services, const EvaluatorValues& shared,
                          const DQT& type, translator::compiler::il::Comparison comparison,
                          const ExpressionTree& left, const ExpressionTree& right);

// Reduces a deferred operand as a whole expression: prepared, then reduced.
using ReduceDeferred = std::function<TreeResult(const ExpressionTree&)>;

// && and ||: none when the left operand has no truth value; the right
// operand, a deferred leaf, is reduced only when the left one does not
// decide. The result is the operator's int 0 or 1.
std::optional<TreeResult> foldLogicalAnd(const FoldServices& services, const ReduceDeferred& reduce,
                                         const DQT& type, const ExpressionTree& left,
                                         const ExpressionTree& right);
std::optional<TreeResult> foldLogicalOr(const FoldServices& services, const ReduceDeferred& reduce,
                                        const DQT& type, const ExpressionTree& left,
                                        const ExpressionTree& right);

// ?: over deferred branches: the one the condition chooses is reduced and
// takes the operator's type, its value unconverted; none when the condition
// has no truth value or a branch is not deferred.
std::optional<TreeResult> foldConditional(const ReduceDeferred& reduce, const DQT& type,
                                          const ExpressionTree& condition,
                                          const ExpressionTree& ifTrue,
                                          const ExpressionTree& ifFalse);

// The size in bytes of the measured type, as a constant of the operator's
// type.
TreeResult foldSizeOf(const FoldServices& services, const DQT& type, const DQT& measured);

} // namespace vornale::debugger::expression
