/*
 * Supplies the parts of the step model that need complete types: comparisons that follow boxed
 * values, the special members of RpnInstr, access to the step in a node, and the two name tables.
 * Equality recurses, because a step may hold an XROM call whose merge boxes a further step, and it
 * ends at a step that boxes nothing.
 */
#include "translator/target/nut/rpn/instruction.hpp"

namespace vornale::translator::target::nut::rpn {

bool operator==(const SemiMergedPostfix& a, const SemiMergedPostfix& b) {
  // Two absent defaults are equal, while an absent one never equals a present one. Both sides must
  // be known to be present before the dereferences below.
  if (!a.defaultOperand || !b.defaultOperand)
    return !a.defaultOperand && !b.defaultOperand;
  // The first star opens the optional, the second the box, so operands are compared by value.
  return **a.defaultOperand == **b.defaultOperand;
}

bool operator==(const XROMMerge& a, const XROMMerge& b) {
  // Same rule as for the default operand: both steps present and equal, or both absent.
  const bool sameStep = a.step && b.step ? **a.step == **b.step : !a.step && !b.step;
  return sameStep && a.kind == b.kind && a.text == b.text;
}

bool operator==(const RpnChain& a, const RpnChain& b) {
  return *a.step == *b.step && a.chain == b.chain;
}

RpnInstr::RpnInstr(const RpnInstr& other) = default;
RpnInstr::RpnInstr(RpnInstr&& other) noexcept = default;
RpnInstr& RpnInstr::operator=(const RpnInstr& other) = default;
RpnInstr& RpnInstr::operator=(RpnInstr&& other) noexcept = default;
RpnInstr::~RpnInstr() = default;

bool operator==(const RpnInstr& a, const RpnInstr& b) {
  // The index test must come first: it guarantees that the get below finds the same alternative in
  // b and gives no null pointer to dereference.
  if (a.alternative_.index() != b.alternative_.index())
    return false;
  return a.visit([&](const auto& held) {
    using Alternative = std::remove_cvref_t<decltype(held)>;
    return held == *b.get<Alternative>();
  });
}

const RpnInstr& rpnInNode(const RpnNode& node) {
  // The pointer leads into the node, so the returned reference is valid only as long as the node
  // is.
  const auto* instruction = std::get_if<assembler::INode<RpnInstr>>(&node);
  if (!instruction)
    common::internalError("rpnInNode: not an instruction node");
  return instruction->instr;
}

// Entry i has code 0x40 + i, so SIN, the entry at index 25, has 0x59.
const std::array<CodeName, 80> singleInstructions = {{
    {0x40, "+"},    {0x41, "-"},    {0x42, "*"},      {0x43, "/"},      {0x44, "X<Y?"},
    {0x45, "X>Y?"}, {0x46, "X≤Y?"}, {0x47, "Σ+"},     {0x48, "Σ-"},     {0x49, "HMS+"},
    {0x4A, "HMS-"}, {0x4B, "MOD"},  {0x4C, "%"},      {0x4D, "%CH"},    {0x4E, "P-R"},
    {0x4F, "R-P"},  {0x50, "LN"},   {0x51, "X^2"},    {0x52, "SQRT"},   {0x53, "Y^X"},
    {0x54, "CHS"},  {0x55, "E^X"},  {0x56, "LOG"},    {0x57, "10^X"},   {0x58, "E^X-1"},
    {0x59, "SIN"},  {0x5A, "COS"},  {0x5B, "TAN"},    {0x5C, "ASIN"},   {0x5D, "ACOS"},
    {0x5E, "ATAN"}, {0x5F, "DEC"},  {0x60, "1/X"},    {0x61, "ABS"},    {0x62, "FACT"},
    {0x63, "X≠0?"}, {0x64, "X>0?"}, {0x65, "LN1+X"},  {0x66, "X<0?"},   {0x67, "X=0?"},
    {0x68, "INT"},  {0x69, "FRC"},  {0x6A, "D-R"},    {0x6B, "R-D"},    {0x6C, "HMS"},
    {0x6D, "HR"},   {0x6E, "RND"},  {0x6F, "OCT"},    {0x70, "CLΣ"},    {0x71, "X<>Y"},
    {0x72, "PI"},   {0x73, "CLST"}, {0x74, "R^"},     {0x75, "RDN"},    {0x76, "LASTX"},
    {0x77, "CLX"},  {0x78, "X=Y?"}, {0x79, "X≠Y?"},   {0x7A, "SIGN"},   {0x7B, "X≤0?"},
    {0x7C, "MEAN"}, {0x7D, "SDEV"}, {0x7E, "AVIEW"},  {0x7F, "CLD"},    {0x80, "DEG"},
    {0x81, "RAD"},  {0x82, "GRAD"}, {0x83, "ENTER^"}, {0x84, "STOP"},   {0x85, "RTN"},
    {0x86, "BEEP"}, {0x87, "CLA"},  {0x88, "ASHF"},   {0x89, "PSE"},    {0x8A, "CLRG"},
    {0x8B, "AOFF"}, {0x8C, "AON"},  {0x8D, "OFF"},    {0x8E, "PROMPT"}, {0x8F, "ADV"},
}};

// These codes are operand bytes and overlap the function codes above: 0x71 is X<>Y as a function
// but Z as an operand.
const std::array<CodeName, 26> registerOperands = {{
    {0x66, "A"}, {0x67, "B"}, {0x68, "C"}, {0x69, "D"}, {0x6A, "E"}, {0x6B, "F"}, {0x6C, "G"},
    {0x6D, "H"}, {0x6E, "I"}, {0x6F, "J"}, {0x70, "T"}, {0x71, "Z"}, {0x72, "Y"}, {0x73, "X"},
    {0x74, "L"}, {0x75, "M"}, {0x76, "N"}, {0x77, "O"}, {0x78, "P"}, {0x79, "Q"}, {0x7A, "|-"},
    {0x7B, "a"}, {0x7C, "b"}, {0x7D, "c"}, {0x7E, "d"}, {0x7F, "e"},
}};

} // namespace vornale::translator::target::nut::rpn
