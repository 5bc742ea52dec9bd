/*
 * Writes the text forms of addresses and their parts, each through the shared record and
 * constructor helpers.
 */
#include "object/address.hpp"

#include "common/overloaded.hpp"

namespace vornale::translator {

using common::field;
using common::showRecord;

void showsPrec(std::string& out, int prec, const MemoryRelocIndex& v) {
  showRecord(out, prec, "MemoryRelocIndex", field("unMemoryRelocIndex", v.unMemoryRelocIndex));
}

void showsPrec(std::string& out, int prec, const AddressPrefix& v) {
  showRecord(out, prec, "AddressPrefix", field("adrLoadReloc", v.adrLoadReloc),
             field("adrBank", v.adrBank), field("adrMemory", v.adrMemory));
}

void showsPrec(std::string& out, int prec, const Address& v) {
  std::visit(common::overloaded{
                 [&](const PlacedAddress& a) {
                   // The precedence is passed on so that the form gets parentheses when it is an
                   // argument; the bare word Unplaced needs none.
                   common::showConstructor(out, prec, "Address", a.prefix, a.number);
                 },
                 [&](const Unplaced&) { out += "Unplaced"; },
             },
             v);
}

} // namespace vornale::translator
