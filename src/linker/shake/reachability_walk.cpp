#include "linker/shake/reachability_walk.hpp"

#include "linker/shake/definition_choice.hpp"
#include "linker/shake/root_sections.hpp"
#include "linker/shake/work_set.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

namespace vornale::translator::linker {

using common::Bytes;
using file::elf::ELFObject;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;

namespace {

// The library's data-initialisation code defines this name.
constexpr std::string_view dataInitializationName = "__data_initialization_needed";

// The formatter entry points, whose variants are chosen once everything
// else is resolved, so that the format inspection sees all kept code.
bool isFormatterEntry(const Bytes& name) { return name == "__lib_vsprintf" || name == "__vscanf"; }

// A wanted formatter entry point with its weak candidates.
struct FormatterRequest {
  Bytes name;
  std::vector<const ELFObject*> candidates;
};

// The key of a section of the object, for a section index that names one.
std::optional<SectionIndexPlus> ownSection(const ELFObject& object,
                                           const file::elf::SectionIndex& index) {
  if (!file::elf::relocSectionIndex(index))
    return std::nullopt;
  return SectionIndexPlus{object.eo_tuIndex, index};
}

const std::vector<file::elf::ReadRelocation<SectionIndexPlus>>*
relocationsOf(const ELFObject& object, const SectionIndexPlus& key) {
  const auto found = object.eo_relas.find(file::elf::unSectionIndex(key.sip_index));
  return found == object.eo_relas.end() ? nullptr : &found->second;
}

std::set<TUIndex> ownObjectNumbers(const std::vector<ObjectFile>& inputs) {
  std::set<TUIndex> numbers;
  for (const ObjectFile& input : inputs)
    if (std::holds_alternative<ObjObject>(input))
      numbers.insert(objectFileIndex(input));
  return numbers;
}

class Walk {
public:
  Walk(const std::vector<ObjectFile>& inputs, const file::elf::ObjectTarget& target,
       const WalkSettings& settings)
      : inputs_(inputs), table_(definitionTable(inputs)), link_{inputs_, table_, target},
        settings_(settings),
        state_(initialWorkSet(static_cast<std::int64_t>(inputs.size()), ownObjectNumbers(inputs))) {
  }

  std::expected<TreeShakeSelection, std::vector<std::string>> run() {
    std::vector<Bytes> ownNames;
    for (const ObjectFile& input : inputs_)
      if (const auto* object = std::get_if<ObjObject>(&input))
        append(ownNames, takeIn(object->object, std::nullopt));
    pending_.push_back(settings_.programRoot);
    pending_.insert(pending_.end(), settings_.extraRoots.begin(), settings_.extraRoots.end());
    pending_.insert(pending_.end(), ownNames.begin(), ownNames.end());
    for (;;) {
      while (!pending_.empty()) {
        const Bytes name = std::move(pending_.front());
        pending_.pop_front();
        resolve(name);
      }
      if (wantsDataInitialization()) {
        dataInitializationTried_ = true;
        pending_.emplace_back(dataInitializationName);
      } else if (!formatterRequests_.empty()) {
        const FormatterRequest request = std::move(formatterRequests_.front());
        formatterRequests_.pop_front();
        if (const auto chosen = chooseDefinition(request.name, request.candidates,
                                                 settings_.definitions, settings_.active, state_)) {
          const std::vector<Bytes> names = takeIn(**chosen, request.name);
          pending_.insert(pending_.begin(), names.begin(), names.end());
        }
      } else {
        break;
      }
    }
    if (!state_.errors.empty())
      return std::unexpected(state_.errors);
    return TreeShakeSelection{keptObjects(), state_.selectedAttributes, std::nullopt,
                              state_.nextNumber};
  }

private:
  static void append(std::vector<Bytes>& to, std::vector<Bytes> names) {
    to.insert(to.end(), std::make_move_iterator(names.begin()),
              std::make_move_iterator(names.end()));
  }

  // Once, when a kept section needs it and the table is wanted; a
  // `root-symbol` name of that text that no input defines stays unhandled,
  // so the flag keeps the walk from asking again.
  bool wantsDataInitialization() const {
    return state_.dataInitialization && !settings_.noDataInitTable && !dataInitializationTried_ &&
           !state_.handledNames.contains(Bytes(dataInitializationName));
  }

  void resolve(const Bytes& name) {
    if (state_.handledNames.contains(name))
      return;
    const std::vector<Candidate> candidates =
        candidatesFor(link_, settings_.definitions, state_, name);
    const bool anyStrong = std::ranges::any_of(candidates, &Candidate::strong);
    if (!anyStrong && !candidates.empty() && isFormatterEntry(name)) {
      FormatterRequest request{name, {}};
      for (const Candidate& candidate : candidates)
        request.candidates.push_back(candidate.object);
      formatterRequests_.push_front(std::move(request));
      return;
    }
    std::vector<Bytes> names;
    for (const ELFObject* object :
         resolvingObjects(name, candidates, settings_.definitions, settings_.active, state_))
      append(names, takeIn(*object, name));
    pending_.insert(pending_.begin(), names.begin(), names.end());
  }

  // Takes the object into the link, for the definition of `name` when one
  // is given: the first time its root sections, then the section of that
  // definition, and every section their relocations reach. The names that
  // the new sections refer to and the object does not define come first,
  // the object's own requirements after them.
  std::vector<Bytes> takeIn(const ELFObject& object, const std::optional<Bytes>& name) {
    std::vector<SectionIndexPlus> starts;
    const bool first = takenIn_.insert(object.eo_tuIndex).second;
    if (first) {
      const auto roots = rootSections(settings_.noTreeShake, settings_.hosted, object);
      if (!roots)
        putErrorInFront(state_, roots.error());
      else
        for (const SectionEntry& entry : *roots)
          starts.push_back(entry.key);
    }
    if (name)
      if (const auto key = ownSection(object, definitionSection(*name, object)))
        starts.push_back(*key);
    const FragmentSet reached = reach(object, starts);
    state_.linkObjects.insert(object.eo_tuIndex);
    std::vector<Bytes> names = referencedNames(object, reached);
    if (first) {
      append(names, requiredSymbols({}, object));
      state_.formatterUse = addFormatterUse(std::move(state_.formatterUse), object);
    }
    const auto needed = needsDataInit(state_.dataInitialization, settings_.hosted, reached, object);
    if (needed)
      state_.dataInitialization = *needed;
    else
      putErrorInFront(state_, needed.error());
    return names;
  }

  // The sections of the object not kept before that the starts reach
  // through its relocations; they are kept from now on.
  FragmentSet reach(const ELFObject& object, const std::vector<SectionIndexPlus>& starts) {
    FragmentSet reached;
    std::vector<SectionIndexPlus> work;
    const auto visit = [&](const SectionIndexPlus& key) {
      if (!state_.keptSections.contains(key) && reached.insert(key).second)
        work.push_back(key);
    };
    std::ranges::for_each(starts, visit);
    while (!work.empty()) {
      const SectionIndexPlus key = work.back();
      work.pop_back();
      if (const auto* relocations = relocationsOf(object, key))
        for (const auto& relocation : *relocations)
          if (const auto target = ownSection(object, relocation.r_symtab_index.st_shndx.sip_index))
            visit(*target);
    }
    state_.keptSections.insert(reached.begin(), reached.end());
    return reached;
  }

  // The names that the relocations of the sections refer to and that the
  // object does not define, section after section in key order.
  static std::vector<Bytes> referencedNames(const ELFObject& object, const FragmentSet& sections) {
    std::vector<Bytes> names;
    for (const SectionIndexPlus& key : sections)
      if (const auto* relocations = relocationsOf(object, key))
        for (const auto& relocation : *relocations) {
          const auto& symbol = relocation.r_symtab_index;
          if (!ownSection(object, symbol.st_shndx.sip_index) && !symbol.st_name.empty() &&
              !object.eo_defs.contains(symbol.st_name))
            names.push_back(symbol.st_name);
        }
    return names;
  }

  // The object of every input file, and at an archive's place its members
  // that were taken in, in ascending input number; each pruned, then the
  // copies of shared weak data after the first removed.
  std::vector<ELFObject> keptObjects() const {
    std::vector<ELFObject> kept;
    const auto prune = [&](const ELFObject& object) {
      kept.push_back(file::elf::pruneELFObject(settings_.noTreeShake, link_.target.endian,
                                               state_.keptSections, object));
    };
    for (const ObjectFile& input : inputs_) {
      if (const auto* object = std::get_if<ObjObject>(&input)) {
        prune(object->object);
        continue;
      }
      const auto members = state_.loadedMembers.find(objectFileIndex(input));
      if (members == state_.loadedMembers.end())
        continue;
      std::vector<const ELFObject*> taken;
      for (const auto& [index, member] : members->second)
        if (state_.linkObjects.contains(member.eo_tuIndex))
          taken.push_back(&member);
      std::ranges::sort(taken, {}, &ELFObject::eo_tuIndex);
      for (const ELFObject* member : taken)
        prune(*member);
    }
    return file::elf::pruneSharedWeaks(std::move(kept));
  }

  const std::vector<ObjectFile>& inputs_;
  const DefinitionTable table_;
  const LinkInputs link_;
  const WalkSettings& settings_;
  WorkSet state_;
  std::set<TUIndex> takenIn_;
  std::deque<Bytes> pending_;
  // The most recently deferred request first.
  std::deque<FormatterRequest> formatterRequests_;
  bool dataInitializationTried_ = false;
};

} // namespace

std::expected<TreeShakeSelection, std::vector<std::string>>
reachabilityWalk(const std::vector<ObjectFile>& inputs, const file::elf::ObjectTarget& target,
                 const WalkSettings& settings) {
  return Walk(inputs, target, settings).run();
}

} // namespace vornale::translator::linker
