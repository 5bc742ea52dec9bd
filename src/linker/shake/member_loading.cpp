/*
 * Turns a name and one defining input into the objects to search. An object input answers with
 * itself. An archive takes two passes over the members listed for the name: the first loads those
 * neither loaded nor failed before, the second collects what the walk state holds. That state is
 * the only memory between calls, so one state has to serve the whole link.
 */
#include "linker/shake/member_loading.hpp"

#include "common/exception.hpp"

#include <limits>

namespace vornale::translator::linker {

using file::elf::ELFObject;
using file::elf::TUIndex;

namespace {

void loadMember(const file::elf::ObjectTarget& target, TUIndex archiveIndex,
                const file::Archive& archive, std::int64_t member, WorkSet& state) {
  const auto found = archive.arMembers.find(member);
  if (found == archive.arMembers.end())
    common::internalError("unable to look up member " + std::to_string(member) + " of " +
                          archive.arPath);
  // Checked before the increment below, since signed overflow is undefined.
  if (state.nextNumber.unTUIndex == std::numeric_limits<std::int64_t>::max())
    common::internalError("no input number left for a member of " + archive.arPath);
  const TUIndex number = state.nextNumber;
  const auto& [name, bytes] = found->second;
  auto object = checkedObject(
      target, file::elf::extractObjectCode(target, number, archive.arPath, name, bytes));
  if (!object) {
    putErrorInFront(state, std::move(object.error()));
    // Keyed by archive as well, because member numbers can coincide between archives.
    state.failedMembers.emplace(archiveIndex, member);
    return;
  }
  // Reached only after a successful decode, so a failed member leaves its number to the next one.
  state.loadedMemberNumbers.insert(number);
  state.nextNumber = TUIndex{number.unTUIndex + 1};
  state.loadedMembers[archiveIndex].emplace(member, std::move(*object));
}

const ELFObject* loadedMember(const WorkSet& state, TUIndex archive, std::int64_t member) {
  const auto members = state.loadedMembers.find(archive);
  if (members == state.loadedMembers.end())
    return nullptr;
  const auto object = members->second.find(member);
  return object == members->second.end() ? nullptr : &object->second;
}

} // namespace

std::vector<const ELFObject*> definingObjects(const file::elf::ObjectTarget& target,
                                              const common::Bytes& name, const ObjectFile& input,
                                              WorkSet& state) {
  if (const auto* object = std::get_if<ObjObject>(&input))
    return {&object->object};
  const auto& [archiveIndex, archive] = std::get<ObjArchive>(input);
  const std::vector<std::int64_t>& members = lookUpName(archive.arSymbols, name);
  for (auto member = members.rbegin(); member != members.rend(); ++member)
    if (loadedMember(state, archiveIndex, *member) == nullptr &&
        !state.failedMembers.contains({archiveIndex, *member}))
      loadMember(target, archiveIndex, archive, *member, state);
  // Runs forwards to restore the list order after the backward loading; failed members have no
  // loaded object and drop out here.
  std::vector<const ELFObject*> objects;
  for (const std::int64_t member : members)
    if (const ELFObject* object = loadedMember(state, archiveIndex, member))
      objects.push_back(object);
  return objects;
}

} // namespace vornale::translator::linker
