/*
 * Maps fields and registers to their display texts through tables indexed by enumerator value.
 */
#include "object/nut/instruction.hpp"

namespace vornale::translator::target::nut {

namespace {

// Entries follow the order of Field: Field_XS is 5 and gives "xs".
constexpr std::array<std::string_view, 13> fieldTexts = {"pt", "x", "wpt", "w", "pq", "xs", "m",
                                                         "s",  "",  "",    "",  "",   ""};

// Must stay in the order of Reg, where Reg_SP, the last at 20, gives "stk".
constexpr std::array<std::string_view, 21> regTexts = {
    "a",  "b", "c", "m",       "n",   "g",      "st",   "sth",  "t",    "pc", "cy",
    "fi", "p", "q", "pactive", "hex", "cycles", "dadd", "pfad", "bank", "stk"};

} // namespace

std::string_view fieldText(Field f) { return fieldTexts[static_cast<std::size_t>(f)]; }

std::string_view regText(Reg r) { return regTexts[static_cast<std::size_t>(r)]; }

void showsPrec(std::string& out, int, Field f) { out += fieldText(f); }

void showsPrec(std::string& out, int, Reg r) { out += regText(r); }

} // namespace vornale::translator::target::nut
