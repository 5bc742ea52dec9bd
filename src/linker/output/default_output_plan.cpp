/*
 * Finds the extension that goes with an output format and swaps the extension of a path, from
 * which the generic plan names its extra output.
 */
#include "linker/output/default_output_plan.hpp"

#include "common/enum.hpp"

namespace vornale::translator::linker {

using common::options::OutputFormat;

std::string outputFileExtension(OutputFormat format) {
  switch (format) {
  case OutputFormat::SREC: return ".srec";
  case OutputFormat::S19: return ".s19";
  case OutputFormat::S28: return ".s28";
  case OutputFormat::S37: return ".s37";
  case OutputFormat::Raw: return ".raw";
  case OutputFormat::PRG:
  case OutputFormat::TOS: return ".prg";
  case OutputFormat::PGZ: return ".pgz";
  case OutputFormat::Hunk: return ".hunk";
  default:
    // Intel HEX, and the module formats, which the Nut plan names itself.
    return ".hex";
  }
}

// A path without an extension just gains one: "dir.v1/prog" with ".hex" becomes "dir.v1/prog.hex".
std::string replaceExtension(const std::string& path, std::string_view extension) {
  return common::dropExtension(path) + std::string(extension);
}

} // namespace vornale::translator::linker
