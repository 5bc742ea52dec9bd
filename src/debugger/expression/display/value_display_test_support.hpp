#pragma once
// For the tests of the value display: the Nut's debugger configuration, a
// display over it with a format and optional debugging information, an
// evaluator over a real core whose RAM the test writes, and a program whose
// debugging information holds the records, unions, arrays and character
// types the display walks.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/core.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression::test {

// The nodes of the display program's entries.
enum DisplayTypeNode : std::int64_t {
  // "int" 4 bytes, "char" a signed char of 1, "unsigned int" 4.
  dIntNode = 1,
  dCharNode,
  dUnsignedNode,
  // "enum E" of 4 bytes: A = 0, B = 1, ALSO_B = 1.
  dEnumNode,
  dEnumANode,
  dEnumBNode,
  dEnumAlsoBNode,
  // char * and "wchar_t", unsigned of 4 bytes, and wchar_t *; pointers of
  // 2 bytes.
  dCharPointerNode,
  dWcharNode,
  dWcharPointerNode,
  // struct inner {char c;}, 1 byte.
  dInnerNode,
  dInnerCNode,
  // struct R {int x; int y; struct inner s; unsigned f:3; int g:3;
  // enum E e:2;}, 16 bytes; the bit-fields share the 4-byte unit at 12, at
  // bit offsets 4, 7 and 10.
  dRNode,
  dRXNode,
  dRYNode,
  dRSNode,
  dRFNode,
  dRGNode,
  dRENode,
  // union U {int i; char c;}, 4 bytes.
  dUNode,
  dUINode,
  dUCNode,
  // int[3] (12 bytes) and int[2][3] (24 bytes).
  dIntRowNode,
  dIntMatrixNode,
  // struct P {int x;} and struct path {struct P pts[2];}.
  dPNode,
  dPXNode,
  dPArrayNode,
  dPathNode,
  dPathPtsNode,
  // struct flex {int n; char data[];}, 4 bytes.
  dCharArrayNode,
  dFlexNode,
  dFlexNNode,
  dFlexDataNode,
  // struct empty {} of 0 bytes, an array of them, and struct holder {int a;
  // struct empty z[3]; int b;}, 8 bytes.
  dEmptyNode,
  dEmptyArrayNode,
  dHolderNode,
  dHolderANode,
  dHolderZNode,
  dHolderBNode,
};

// The display program's debugging information, written and loaded anew.
std::shared_ptr<const kernel::ProgramDebugInfo> displayProgram();

// The C type of the entry at the node.
DQT displayType(const std::shared_ptr<const kernel::ProgramDebugInfo>& program,
                DisplayTypeNode node);

const target::DebuggerConfig& nutDisplayConfig();

// A display of the Nut's configuration under the format (none: natural)
// over the debugging information (null: none), the value operations little-
// endian.
kernel::interaction::VariableDisplay
nutDisplay(std::optional<kernel::interaction::Format> format = std::nullopt,
           std::shared_ptr<const kernel::ProgramDebugInfo> program = nullptr);

// An evaluator over the core through the Nut's view, with the program,
// combining units in the byte order given.
EvaluatorModule nutEvaluator(std::optional<target::Core> core,
                             std::shared_ptr<const kernel::ProgramDebugInfo> program = nullptr,
                             Endian endian = Endian::LittleEndian);

// An evaluator whose memory reader yields these units at every address.
EvaluatorModule readingUnits(std::vector<std::uint64_t> units,
                             std::shared_ptr<const kernel::ProgramDebugInfo> program = nullptr,
                             Endian endian = Endian::LittleEndian);

// A core whose RAM holds the units from the data address on.
target::Core coreWithRam(std::uint64_t address, const std::vector<std::uint64_t>& units);

// The shown value's text for the interpreter, as the console lays it out.
std::string consoleText(const NutShownValue& shown);
std::string miText(const NutShownValue& shown);

} // namespace vornale::debugger::expression::test
