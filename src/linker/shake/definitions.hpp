#pragma once
// Finding the definitions of a name that tree shaking needs: the definition
// table (every name of every input to the inputs that define it), the
// classification of each defining object's definition as strong, weak or
// none, the checks on the names given with `root-symbol`, the refusal of
// semi-hosted stubs unless semi-hosting is on, and the choice of the
// objects that resolve the name.

#include "common/bytes.hpp"
#include "common/options/record.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/runtime_attributes.hpp"
#include "linker/shake/work_set.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vornale::translator::linker {

// Symbol name to the positions, in the input list, of the inputs that
// define it (objects by their definitions, local ones included, archives by
// their symbol index), earlier inputs first.
using DefinitionTable = std::unordered_map<common::Bytes, std::vector<std::size_t>>;

DefinitionTable definitionTable(const std::vector<ObjectFile>& inputs);

// What the options say about definitions.
struct DefinitionSettings {
  // The names given with `root-symbol`.
  std::set<common::Bytes> rootSymbols;
  // The names given with `override`: a public definition of one of them in
  // an archive member counts as weak.
  std::set<common::Bytes> overrides;
  bool semiHosting = false;
  bool debug = false;
};

template <typename Core>
DefinitionSettings definitionSettings(const common::options::Options<Core>& options) {
  return {{options._optExtraRoots.begin(), options._optExtraRoots.end()},
          options._optOverride,
          options._optSemiHosting,
          options._optDebugInfo};
}

// A defining object whose definition resolves the name (strong) or may be
// replaced by another (weak).
struct Candidate {
  const file::elf::ELFObject* object;
  bool strong;
};

// Everything tree shaking knows about the link's inputs.
struct LinkInputs {
  const std::vector<ObjectFile>& inputs;
  const DefinitionTable& table;
  file::elf::ObjectTarget target;
};

// The candidates for a name not yet handled, loading the archive members
// that define it. A name starting with "_O" and the byte 3 is handled
// without a lookup. A `root-symbol` name that no input defines puts
// "unknown root symbol "NAME"" (the name as a quoted literal, each byte one
// character) in front of the errors and stays unhandled;
// one that only file-local definitions give puts "root symbol "NAME" is not
// public" in front once per such definition.
std::vector<Candidate> candidatesFor(const LinkInputs& link, const DefinitionSettings& settings,
                                     WorkSet& state, const common::Bytes& name);

// Nothing when the object may define the name; the refusal message for a
// semi-hosted stub provider while semi-hosting is off.
std::optional<std::string> candidateRefusal(const DefinitionSettings& settings,
                                            const common::Bytes& name,
                                            const file::elf::ELFObject& object);

// The objects that resolve the name: every strong candidate, or else the
// one chosen among the weak ones (nothing when none is accepted).
std::vector<const file::elf::ELFObject*> resolvingObjects(const common::Bytes& name,
                                                          const std::vector<Candidate>& candidates,
                                                          const DefinitionSettings& settings,
                                                          const ActiveRuntimeAttributes& active,
                                                          WorkSet& state);

} // namespace vornale::translator::linker
