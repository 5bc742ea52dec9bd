/*
 * Turns the DWARF integer wrappers into readable records and sends complaints about malformed
 * input to the diagnostic sink. Each showsPrec only appends to out and hands prec on to
 * showRecord.
 */
#include "file/dwarf/data.hpp"

#include "common/diagnostic_sink.hpp"

#include <string>

namespace vornale::file::dwarf {

void showsPrec(std::string& out, int prec, const RefDIE& v) {
  common::showRecord(out, prec, "RefDIE", common::field("refNode", v.refNode));
}

void showsPrec(std::string& out, int prec, const MachineAddress& v) {
  common::showRecord(out, prec, "MachineAddress",
                     common::field("unMachineAddress", v.unMachineAddress));
}

void showsPrec(std::string& out, int prec, const RangeListIndex& v) {
  common::showRecord(out, prec, "RangeListIndex",
                     common::field("unRangeListIndex", v.unRangeListIndex));
}

void showsPrec(std::string& out, int prec, const LocationListIndex& v) {
  common::showRecord(out, prec, "LocationListIndex",
                     common::field("unLocationListIndex", v.unLocationListIndex));
}

void reportBadDWARF(std::string_view message) {
  // The message is copied into a std::string because a string literal and a std::string_view
  // cannot be joined with +.
  common::reportDiagnostic("bad DWARF: " + std::string(message));
}

} // namespace vornale::file::dwarf
