#pragma once
// The inputs of a link: every ".o" and ".a" path becomes a decoded object or
// a read archive, or the error text of the reader that refused it, and gets
// its input number. All inputs are opened, first to last, before any of
// them is decoded, so a file that cannot be opened is reported before a
// format error of an earlier input.

#include "common/configuration.hpp"
#include "file/archive.hpp"
#include "file/elf/linking_read.hpp"

#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

struct ObjObject {
  file::elf::ELFObject object;
};
struct ObjArchive {
  file::elf::TUIndex index;
  file::Archive archive;
};
using ObjectFile = std::variant<ObjObject, ObjArchive>;

// The input number of an input.
file::elf::TUIndex objectFileIndex(const ObjectFile& input);

// The decoded object, or its reader's error text, or the malformed-object
// message when the object does not pass the checks of tree shaking for the
// target.
std::expected<file::elf::ELFObject, std::string>
checkedObject(const file::elf::ObjectTarget& target,
              std::expected<file::elf::ELFObject, std::string> decoded);

// One element per pair of number and path, in order (pairing stops at the
// shorter list): an archive for an extension ".a", an object for ".o"
// (letter case ignored), or the reader's error text. A file that cannot be
// read raises the platform's input/output failure; any other extension is
// an internal error. A decoded object that is malformed is refused with its
// message like one that cannot be decoded.
std::vector<std::expected<ObjectFile, std::string>>
loadLinkInputsIn(const std::string& libraryDirectory, const file::elf::ObjectTarget& target,
                 const std::vector<file::elf::TUIndex>& numbers,
                 const std::vector<std::string>& paths);

// The same with the install root's library directory and the target's
// object configuration.
template <typename Core, typename Config>
std::vector<std::expected<ObjectFile, std::string>>
loadLinkInputs(const common::Configuration<Core>& configuration, const Config& asConfig,
               const std::vector<file::elf::TUIndex>& numbers,
               const std::vector<std::string>& paths) {
  return loadLinkInputsIn(common::systemLibrary(configuration), file::elf::objectTarget(asConfig),
                          numbers, paths);
}

} // namespace vornale::translator::linker
