#include "translator/compiler/cg/spill.hpp"

#include "common/overloaded.hpp"
#include "translator/compiler/failure.hpp"

#include <string>
#include <variant>

namespace vornale::translator::compiler::cg {

namespace spill_detail {

void locationNotSplit() {
  nonExhaustive("Translator/Compiler/CG/Spill:(128,14)-(130,54)", "case");
}

} // namespace spill_detail

void showsPrec(std::string& out, int prec, const RegisterTransfer& t) {
  std::visit(common::overloaded{
                 [&](const NoTransfer&) { out += "NoTransfer"; },
                 [&](const Transfer& transfer) {
                   common::showConstructor(out, prec, "RegisterTransfer", transfer.flag);
                 },
             },
             t);
}

void showsPrec(std::string& out, int prec, const NodeOutput& o) {
  common::showRecord(out, prec, "NodeOutput", common::field("firstOutputs", o.firstOutputs),
                     common::field("allOutputResources", o.allOutputResources),
                     common::field("allInputResources", o.allInputResources),
                     common::field("registerOutputRule", o.registerOutputRule));
}

void showsPrec(std::string& out, int prec, const SpillParam& p) {
  common::showRecord(out, prec, "SpillParam", common::field("boolSpillParam", p.boolSpillParam));
}

void showsPrec(std::string& out, int prec, const SpillConflicts& c) {
  common::showRecord(out, prec, "SpillConflicts", common::field("fillPos", c.fillPos),
                     common::field("spillPos", c.spillPos),
                     common::field("spillfillPairs", c.spillfillPairs),
                     common::field("otherTipResources", c.otherTipResources),
                     common::field("otherResourceTree", c.otherResourceTree),
                     common::field("spillConflictParam", c.spillConflictParam));
}

} // namespace vornale::translator::compiler::cg
