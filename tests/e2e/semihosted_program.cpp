#include "semihosted_program.hpp"

#include "debug_object_link.hpp"

#include <string>
#include <utility>

namespace vornale::e2e {

namespace {

namespace fixture = debugger::target::semihosting_fixture;

// Stores the unit in the data register at its address: C holds the
// register number, then the unit, with every other digit 0.
void storeUnit(std::string& source, const fixture::DataUnit& unit) {
  source += "        c=0     w\n";
  source += "        ldi     " + std::to_string(unit.address) + "\n";
  source += "        dadd=c\n";
  source += "        c=0     w\n";
  source += "        ldi     " + std::to_string(unit.unit) + "\n";
  source += "        data=c\n";
}

std::string semiHostedSource(const std::vector<SemiHostedRequest>& requests,
                             const std::string& breakRoutine) {
  std::string source = "        .public START\n"
                       "        .public " +
                       breakRoutine +
                       "\n"
                       "        .section HEADER1\n"
                       "        .con    7\n"
                       "        .con    0\n"
                       "        .section Code1\n"
                       "START:\n";
  for (const SemiHostedRequest& request : requests) {
    for (const auto& [at, text] : request.strings)
      for (const fixture::DataUnit& unit : fixture::stringUnits(at, text))
        storeUnit(source, unit);
    for (const fixture::DataUnit& unit : fixture::requestUnits(request.action, request.members))
      storeUnit(source, unit);
    source += "        gosub   " + breakRoutine + "\n";
  }
  source += "DONE:   goto    DONE\n" + breakRoutine + ":\n" + "        rtn\n";
  return source;
}

} // namespace

void linkSemiHostedProgram(const ScratchDirectory& dir,
                           const std::vector<SemiHostedRequest>& requests,
                           const fixture::SemiHostedProgramShape& shape,
                           const std::string& breakRoutine) {
  linkWithDebugObject(dir, semiHostedSource(requests, breakRoutine),
                      debugInformationObject(fixture::semiHostedUnitGraph(shape)));
}

} // namespace vornale::e2e
