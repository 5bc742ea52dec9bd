#pragma once
// The Nut's relocation kinds: how the value of an expression becomes the
// address, displacement or data bits of one or more 10-bit words, which
// placements are checked, and which kinds only the linker resolves. The
// kind numbers are the relocation types of Nut object files, so the
// assembler, the RPN compiler and the linker all use this one list.

#include "object/relocation.hpp"

#include <cstdint>
#include <vector>

namespace vornale::translator::target::nut {

// The eighteen kinds; the position of each in relocations() is its number.
const RelocationDesc& relClass1();       // 0: GOSUB and GOLONG, two-word absolute address
const RelocationDesc& relFAT();          // 1: function address table entries
const RelocationDesc& relPXQ();          // 2: page-relative call
const RelocationDesc& relPGO();          // 3: page-relative jump
const RelocationDesc& relCON();          // 4: 10-bit data words
const RelocationDesc& relNib0();         // 5: ".nib0"
const RelocationDesc& relNib1();         // 6: ".nib1"
const RelocationDesc& relNib2();         // 7: ".nib2"
const RelocationDesc& relNib3();         // 8: ".nib3"
const RelocationDesc& relFATSize();      // 9: ".fatsize"
const RelocationDesc& relLow10();        // 10: ".low10"
const RelocationDesc& relLow8();         // 11: ".low8"
const RelocationDesc& relHigh8();        // 12: ".high8"
const RelocationDesc& relXROM();         // 13: XROM calls of the RPN compiler
const RelocationDesc& relDebugAddress(); // 14: addresses in debug information
const RelocationDesc& relShadow();       // 15: shadow references, patching nothing
const RelocationDesc& relClass3();       // 16: GO, one-word relative jump
const RelocationDesc& relLow12();        // 17: ".low12"

const std::vector<RelocationDesc>& relocations();

// Whether the kind number is that of relXROM.
bool useRelocationXROM(std::int64_t kind);

// The routines through which page-relative calls and jumps reach their
// target: one for a target in the quarter of the word after the call, one
// for each quarter of the page otherwise.
struct PageRoutines {
  std::int64_t sameQuarter;
  std::int64_t quarter[4];
};

// The kind of a page-relative call or jump with the number and routines.
RelocationDesc pageXQGO(RelID id, const PageRoutines& routines);

// The field value of a nibble kind: the nibble at the shift in bits 9..6.
PositionValue<std::int64_t> nibble(int shift);

// The diagnostic of a page-relative call or jump to a target outside the
// memory page of the call.
RelocationDiagnostic relPGO_notSamePage();

} // namespace vornale::translator::target::nut
