/*
 * Prepares the inputs of a link and hands them to the reachability walk. The objects are read
 * first, because the board-support lookup and the test for C code depend on their contents; only
 * then is the library list settled and read. Library numbers continue where the object numbers
 * end, so an input's number follows its place on the two lists. A failed read returns its messages
 * at once, and later steps do not run.
 */
#include "linker/shake/tree_shake.hpp"

#include <algorithm>

namespace vornale::translator::linker {

using file::dwarf::DW_LANG;
using file::elf::TUIndex;

namespace {

// "lib/clib-x.a" gives "clib-x.a"; a path without a slash is returned whole.
std::string withoutDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The inputs read from the paths, numbered from `first` on, or every
// reader's message in path order.
std::expected<std::vector<ObjectFile>, std::vector<std::string>>
readInputs(const std::string& libraryDirectory, const file::elf::ObjectTarget& target,
           std::int64_t first, const std::vector<std::string>& paths) {
  std::vector<TUIndex> numbers;
  for (std::size_t i = 0; i < paths.size(); ++i)
    numbers.push_back(TUIndex{first + static_cast<std::int64_t>(i)});
  std::vector<ObjectFile> inputs;
  std::vector<std::string> failures;
  // The loop goes on after a failure so that every unreadable path is reported in one run. A
  // single failure discards the inputs that could be read.
  for (auto& read : loadLinkInputsIn(libraryDirectory, target, numbers, paths)) {
    if (read)
      inputs.push_back(std::move(*read));
    else
      failures.push_back(std::move(read.error()));
  }
  if (!failures.empty())
    return std::unexpected(std::move(failures));
  return inputs;
}

// Archives do not count, nor do objects that record no language: C code in a library alone does
// not bring in the automatic libraries.
bool holdsCCode(const std::vector<ObjectFile>& inputs) {
  return std::ranges::any_of(inputs, [](const ObjectFile& input) {
    const auto* object = std::get_if<ObjObject>(&input);
    if (object == nullptr)
      return false;
    const auto language = file::elf::recordedLanguage(object->object.eo_vendorInfo);
    return language && language->name() == DW_LANG::DW_LANG_C99;
  });
}

} // namespace

std::vector<std::string> completeLibraries(std::vector<std::string> libraries,
                                           const std::string& runtimeLibrary,
                                           const std::optional<BoardSupport>& boardSupport) {
  // Captures the list by reference, so each call sees the libraries inserted so far.
  const auto holds = [&](const auto& accepts) {
    return std::ranges::any_of(
        libraries, [&](const std::string& path) { return accepts(withoutDirectory(path)); });
  };
  if (boardSupport && !holds([&](const std::string& name) {
        return std::ranges::find(boardSupport->matchTargetLibraryOrSCM, name) !=
               boardSupport->matchTargetLibraryOrSCM.end();
      }))
    libraries.insert(libraries.begin(), boardSupport->libraries.begin(),
                     boardSupport->libraries.end());
  // Runs after the board support's insertion for two reasons. The runtime library ends up in front
  // of everything: {"u.a"} becomes runtime, board libraries, "u.a". And a board library whose name
  // starts with "clib-" already counts, so no runtime library is added.
  if (!holds([](const std::string& name) { return name.starts_with("clib-"); }))
    libraries.insert(libraries.begin(), runtimeLibrary);
  return libraries;
}

TreeShakeResult treeShakeIn(const TreeShakeOptions& options, const std::string& libraryDirectory,
                            const file::elf::ObjectTarget& target,
                            const BoardSupportLookup& boardSupportLookup, bool hosted,
                            const std::vector<std::string>& objects,
                            const std::vector<std::string>& libraries) {
  auto inputs = readInputs(libraryDirectory, target, 0, objects);
  if (!inputs)
    return std::unexpected(std::move(inputs.error()));
  std::optional<BoardSupport> boardSupport;
  std::vector<std::string> libraryList = libraries;
  // An empty lookup function is accepted and skips this step just as the option does.
  if (!options.noAutoLibraries && boardSupportLookup) {
    const ProgramSettings settings = programSettings(*inputs);
    const auto found = boardSupportLookup(settings.codeModel, settings.core, settings.doubleSize,
                                          settings.dataModel, options.target);
    if (found) {
      // The first board support found is the one used; an empty list leaves none. It is set even
      // without C code, since it also affects the active attributes and the result, while the
      // library list is completed for C code only.
      if (!found->second.empty())
        boardSupport = found->second.front();
      if (holdsCCode(*inputs))
        libraryList = completeLibraries(std::move(libraryList), found->first, boardSupport);
    }
  }
  // With two objects and three libraries, the objects have the numbers 0 and 1 and the libraries 2
  // to 4. Libraries added automatically are numbered in the same way.
  auto libraryInputs =
      readInputs(libraryDirectory, target, static_cast<std::int64_t>(objects.size()), libraryList);
  if (!libraryInputs)
    return std::unexpected(std::move(libraryInputs.error()));
  inputs->insert(inputs->end(), std::make_move_iterator(libraryInputs->begin()),
                 std::make_move_iterator(libraryInputs->end()));
  // Initialized by position, so the values must follow the field order of WalkSettings. The board
  // support is read here and must not be moved away before.
  const WalkSettings walk{options.definitions,
                          activeRuntimeAttributes(options.rtattrs, options.initializeLargeData,
                                                  options.target, target.theArch, boardSupport),
                          options.programRoot,
                          {options.extraRoots.begin(), options.extraRoots.end()},
                          options.noTreeShake,
                          options.noDataInitTable,
                          hosted};
  auto selection = reachabilityWalk(*inputs, target, walk);
  // Moved into the result only now that the walk is done; on failure the walk's errors are
  // returned as they are.
  if (selection)
    selection->boardSupport = std::move(boardSupport);
  return selection;
}

} // namespace vornale::translator::linker
