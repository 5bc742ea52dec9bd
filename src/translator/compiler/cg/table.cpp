#include "translator/compiler/cg/table.hpp"

namespace vornale::translator::compiler::cg {

void showsPrec(std::string& out, int prec, const SpillFillLocations& v) {
  common::showRecord(out, prec, "SpillFillLocations", common::field("fillLocation", v.fillLocation),
                     common::field("spillLocation", v.spillLocation));
}

} // namespace vornale::translator::compiler::cg
