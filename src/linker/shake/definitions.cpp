/*
 * Finds the objects that define a name and narrows them to those the link should use.
 * definitionTable maps names to input positions, candidatesFor turns the positions into objects
 * marked strong or weak, and resolvingObjects keeps the strong ones or has chooseDefinition pick
 * among the weak. Unknown or non-public root symbols and wrong archive indexes are put among the
 * state's errors so that work can go on, while an unexpected binding is an internal error.
 */
#include "linker/shake/definitions.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/shake/definition_choice.hpp"
#include "linker/shake/member_loading.hpp"

namespace vornale::translator::linker {

using common::Bytes;
using file::elf::ELFObject;

namespace {

// Names the compiler makes for its own bookkeeping; they are never looked
// up.
constexpr std::string_view internalNamePrefix = "_O\x03";

// Every byte of the name is one character of the literal.
std::string quoted(const Bytes& name) {
  std::string literal;
  common::showBytesLiteral(literal, name);
  return literal;
}

std::string stubName(const Bytes& name) { return "'" + common::wellFormedUtf8(name) + "'"; }

// None marks a file-local definition, which is counted but does not become a candidate.
enum class Strength : std::uint8_t { None, Weak, Strong };

Strength classify(const DefinitionSettings& settings, const WorkSet& state, const Bytes& name,
                  const ELFObject& object) {
  // candidatesFor has already checked that the object defines the name.
  const auto& definition = lookUpName(object.eo_defs, name);
  return std::visit(
      common::overloaded{
          [&](const Public&) {
            // A public definition in a loaded library member drops to weak when the name is among
            // the overrides, so a strong definition elsewhere wins over it instead of standing
            // beside it.
            const bool member = state.loadedMemberNumbers.contains(object.eo_tuIndex);
            return member && settings.overrides.contains(name) ? Strength::Weak : Strength::Strong;
          },
          [](const Weak&) { return Strength::Weak; }, [](const Local&) { return Strength::None; },
          [&](const auto& other) -> Strength {
            common::internalError("a definition of " + quoted(name) + " with binding " +
                                  common::show(SymbolBinding{other}));
          }},
      definition.st_bind);
}

} // namespace

DefinitionTable definitionTable(const std::vector<ObjectFile>& inputs) {
  // Inputs are visited in order, so a name's positions ascend: one defined by the first and third
  // inputs maps to 0, 2. They index the same input list later, which must keep its order.
  DefinitionTable table;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Generic because an object's definitions and an archive's symbols are different containers;
    // the name in entry.first is what gets used.
    const auto add = [&](const auto& names) {
      for (const auto& entry : names)
        table[entry.first].push_back(i);
    };
    if (const auto* object = std::get_if<ObjObject>(&inputs[i]))
      add(object->object.eo_defs);
    else
      add(std::get<ObjArchive>(inputs[i]).archive.arSymbols);
  }
  return table;
}

std::vector<Candidate> candidatesFor(const LinkInputs& link, const DefinitionSettings& settings,
                                     WorkSet& state, const Bytes& name) {
  if (name.starts_with(internalNamePrefix)) {
    state.handledNames.insert(name);
    return {};
  }
  const bool root = settings.rootSymbols.contains(name);
  const auto found = link.table.find(name);
  if (found == link.table.end()) {
    // An unknown root is reported and not marked handled; another unknown name is marked handled
    // with no error here.
    if (root)
      putErrorInFront(state, "unknown root symbol " + quoted(name));
    else
      state.handledNames.insert(name);
    return {};
  }
  // Marked before the definitions are examined, so the name counts as handled even if they all
  // prove to be file-local.
  state.handledNames.insert(name);
  std::vector<Candidate> candidates;
  std::size_t localDefinitions = 0;
  for (const std::size_t input : found->second)
    for (const ELFObject* object :
         definingObjects(link.target, name, link.inputs.at(input), state)) {
      // An archive's index comes from the file: a member it names need not
      // define the name at all.
      if (!object->eo_defs.contains(name)) {
        const auto* archive = std::get_if<ObjArchive>(&link.inputs.at(input));
        putErrorInFront(state, escapeObjectName(archive ? archive->archive.arPath : "") +
                                   ": the archive index names member " +
                                   escapeObjectName(object->eo_filepath) + " for " + quoted(name) +
                                   ", which it does not define");
        // Skipping the member keeps classify from looking up a name the object lacks; the other
        // definitions are still considered.
        continue;
      }
      const Strength strength = classify(settings, state, name, *object);
      if (strength == Strength::None)
        ++localDefinitions;
      else
        candidates.push_back({object, strength == Strength::Strong});
    }
  // A root that some object defines globally links to that definition; the
  // file-local ones beside it are no error.
  if (root && candidates.empty())
    for (std::size_t i = 0; i < localDefinitions; ++i)
      putErrorInFront(state, "root symbol " + quoted(name) + " is not public");
  return candidates;
}

std::optional<std::string> candidateRefusal(const DefinitionSettings& settings, const Bytes& name,
                                            const ELFObject& object) {
  // An object without semi-hosted stubs is accepted whatever the settings, and one with them is
  // accepted once semi-hosting is on. The debug setting below changes the wording, not the
  // outcome.
  if (settings.semiHosting || !semiHosted(object.eo_vendorInfo))
    return std::nullopt;
  if (settings.debug)
    return "semi-hosted stub exists for " + stubName(name) +
           " but not enabled, you can enable it with --semi-hosted\n"
           "  NOTE: this only works from the debugger, the correct solution may be to provide a "
           "board support routine instead";
  return "missing stub routine " + stubName(name) +
         " needs to be provided for your hardware/board-support (also see --semi-hosted which "
         "can be used with the debugger)";
}

std::vector<const ELFObject*> resolvingObjects(const Bytes& name,
                                               const std::vector<Candidate>& candidates,
                                               const DefinitionSettings& settings,
                                               const ActiveRuntimeAttributes& active,
                                               WorkSet& state) {
  std::vector<const ELFObject*> strong;
  std::vector<const ELFObject*> weak;
  for (const Candidate& c : candidates)
    (c.strong ? strong : weak).push_back(c.object);
  // One strong definition is enough to drop the weak ones. Several strong ones are returned
  // together, leaving the conflict to the caller, and no candidates at all give an empty list.
  if (!strong.empty() || weak.empty())
    return strong;
  if (const auto chosen = chooseDefinition(name, weak, settings, active, state))
    return {*chosen};
  // Every weak candidate was refused; chooseDefinition has already added the reasons to the
  // errors.
  return {};
}

} // namespace vornale::translator::linker
