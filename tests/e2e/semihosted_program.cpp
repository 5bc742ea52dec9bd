/*
 * Turns a list of requests into assembly text and builds it into a program whose debug information
 * is made separately. For each request the text first writes its strings and then its argument
 * members into data memory, one unit at a time, and only then calls the break routine. So at each
 * call memory already holds the complete request, and a later request may reuse the same
 * addresses.
 */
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
  // Selecting the address with `dadd=c` must come before `data=c`, which writes C to the register
  // selected last. C is cleared before each `ldi` because that instruction fills only its low
  // digits.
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
  // The routine stands behind the endless loop, so it is entered only through `gosub`; with no
  // requests, START falls straight into DONE.
  source += "DONE:   goto    DONE\n" + breakRoutine + ":\n" + "        rtn\n";
  return source;
}

} // namespace

std::vector<SemiHostedRequest> rootFileRequests() {
  // Names start at the buffer and data 0x10 units on, so the longest name, 13 characters, ends
  // before the data.
  const std::uint64_t name = fixture::semiBufferAddress;
  const std::uint64_t data = name + 0x10;
  return {
      {3, {name, 2, 0, 0}, {{name, "out.txt"}}},
      {7, {2, data, 4, 0}, {{data, "data"}}},
      {4, {2, 0}, {}},
      {3, {name, 0, 0, 0}, {{name, "out.txt"}}},
      {6, {2, rootFileBuffer, 4, 0}, {}},
      {4, {2, 0}, {}},
      {3, {name, 2, 0, 0}, {{name, "../escape.txt"}}},
      {7, {2, data, 1, 0}, {{data, "x"}}},
      {4, {2, 0}, {}},
      {8, {0}, {}},
  };
}

void linkSemiHostedProgram(const ScratchDirectory& dir,
                           const std::vector<SemiHostedRequest>& requests,
                           const fixture::SemiHostedProgramShape& shape,
                           const std::string& breakRoutine) {
  // The shape changes only the debug information; the instructions stay the same for every shape.
  linkWithDebugObject(dir, semiHostedSource(requests, breakRoutine),
                      debugInformationObject(fixture::semiHostedUnitGraph(shape)));
}

} // namespace vornale::e2e
