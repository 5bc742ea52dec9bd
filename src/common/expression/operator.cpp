/*
 * Holds the operator table and the lookups on it that the printer templates build on. An
 * operator's enumerator value selects its row, which gives its text and up to two precedences, one
 * as a binary and one as a unary operator. A missing precedence comes back as an empty optional,
 * which the templates turn into an internal error through noPrecedence.
 */
#include "common/expression/operator.hpp"

#include "common/exception.hpp"

namespace vornale::common::expression {

namespace {

struct OpEntry {
  std::string_view text;
  int binary; // 0: no binary entry
  Assoc binaryAssoc;
  int unary; // 0: no unary entry
  Assoc unaryAssoc;
};

constexpr Assoc L = Assoc::AssocLeft;
constexpr Assoc R = Assoc::AssocRight;

// One row per operator, in declaration order.
constexpr std::array<OpEntry, 46> opTable = {{
    {"+", 12, L, 14, R}, {"-", 12, L, 14, R}, {"*", 13, L, 0, L},     {"/", 13, L, 0, L},
    {"%", 13, L, 0, L},  {"<<", 11, L, 0, L}, {">>", 11, L, 0, L},    {"<", 10, L, 0, L},
    {">", 10, L, 0, L},  {">=", 10, L, 0, L}, {"<=", 10, L, 0, L},    {"==", 9, L, 0, L},
    {"!=", 9, L, 0, L},  {"&", 8, L, 0, L},   {"|", 6, L, 0, L},      {"^", 7, L, 0, L},
    {"!", 0, L, 14, R},  {"~", 0, L, 14, R},  {"sizeof", 0, L, 0, L}, {"++", 0, L, 0, L},
    {"--", 0, L, 0, L},  {"++", 0, L, 14, R}, {"--", 0, L, 14, R},    {"++", 0, L, 15, L},
    {"--", 0, L, 15, L}, {"&&", 5, L, 0, L},  {"||", 4, L, 0, L},     {"&", 0, L, 14, R},
    {"*", 0, L, 14, R},  {",", 1, L, 0, L},   {"cast", 0, L, 14, R},  {"=", 2, R, 0, L},
    {"+=", 2, R, 0, L},  {"&=", 2, R, 0, L},  {"/=", 2, R, 0, L},     {"*=", 2, R, 0, L},
    {"|=", 2, R, 0, L},  {"%=", 2, R, 0, L},  {"<<=", 2, R, 0, L},    {">>=", 2, R, 0, L},
    {"-=", 2, R, 0, L},  {"^=", 2, R, 0, L},  {".", 15, L, 0, L},     {"->", 15, L, 0, L},
    {"?", 3, R, 0, L},   {"", 15, L, 0, L},
}};

// The rows must keep the order of Op: Comma has the value 29, so "," must be row 29. An operator
// added to Op needs a row at the same place.
const OpEntry& entry(Op op) { return opTable[static_cast<std::size_t>(op)]; }

} // namespace

std::string_view opText(Op op) {
  // Subscript does have a binary precedence, 15, so showBinary gets as far as printing the left
  // operand and fails only here.
  if (op == Op::Subscript)
    internalError("operator text form: Subscript has no text form");
  return entry(op).text;
}

void showsPrec(std::string& out, int, Op op) { out += opText(op); }

std::optional<std::pair<int, Assoc>> binaryPrecedenceEntry(Op op) {
  const OpEntry& e = entry(op);
  // 0 can stand for "no entry" because real precedences start at 1. Sub has entries in both
  // tables, 12 and 14; SizeOf has none in either.
  if (e.binary == 0)
    return std::nullopt;
  return std::pair{e.binary, e.binaryAssoc};
}

std::optional<std::pair<int, Assoc>> unaryPrecedenceEntry(Op op) {
  const OpEntry& e = entry(op);
  if (e.unary == 0)
    return std::nullopt;
  return std::pair{e.unary, e.unaryAssoc};
}

namespace operator_detail {
void noPrecedence(std::string_view table, Op op) {
  // Names the enumerator, not the text form, since "++" alone could be Inc, PreInc or PostInc.
  internalError(std::string(table) + ": no entry for operator " + std::string(enumName(op)));
}
} // namespace operator_detail

} // namespace vornale::common::expression
