/*
 * Computes the operation advance of special opcode 255 from a program header, and renders the
 * small line-number records as diagnostic text by passing their field names and values to
 * common::showRecord.
 */
#include "file/dwarf/line_number_types.hpp"

#include <stdexcept>

namespace vornale::file::dwarf {

std::uint64_t opAdvanceOp255(const Header& header) {
  // Checked first because integer division by zero is undefined behaviour.
  if (header.hdLineRange == 0)
    throw std::domain_error("divide by zero");
  // The opcode base is at most 255, so the difference fits a byte. With base 13 and range 14 this
  // is 242, and 242 / 14 gives an advance of 17.
  const auto adjusted = static_cast<std::uint8_t>(255 - header.hdOpCodeBase);
  return adjusted / header.hdLineRange;
}

void showsPrec(std::string& out, int prec, const FileNo& v) {
  common::showRecord(out, prec, "FileNo", common::field("unFileNo", v.unFileNo));
}

void showsPrec(std::string& out, int prec, const PathIndex& v) {
  common::showRecord(out, prec, "PathIndex", common::field("unPathIndex", v.unPathIndex));
}

void showsPrec(std::string& out, int prec, const FileEntry& v) {
  using common::field;
  common::showRecord(out, prec, "FileEntry", field("feFilePath", v.feFilePath),
                     field("fePathIndex", v.fePathIndex), field("feTimestamp", v.feTimestamp),
                     field("feSize", v.feSize));
}

void showsPrec(std::string& out, int prec, const SpecialOpcode& v) {
  using common::field;
  common::showRecord(
      out, prec, "SpecialOpcode", field("specOpcode", static_cast<std::uint64_t>(v.specOpcode)),
      field("specLine", v.specLine), field("specOperationAdvance", v.specOperationAdvance));
}

} // namespace vornale::file::dwarf
