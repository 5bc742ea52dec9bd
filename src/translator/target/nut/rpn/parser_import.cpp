// XROM imports: the export files of the imported modules, their overlap
// check and the name tables of the program pass.

#include "common/configuration.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "common/util.hpp"
#include "file/nut/mod_file.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <set>

namespace vornale::translator::target::nut::rpn {

namespace {

// The visit has no catch-all case, so a new alternative in XROMEntry stops the build here until it
// is mapped. A local entry carries no numbers over.
XromFunction functionOf(const XROMEntry& entry) {
  return std::visit(common::overloaded{
                        [](const PrimaryXROM& e) -> XromFunction {
                          return XromPrimary{{e.i, e.j}};
                        },
                        [](const SecondaryXROM& e) -> XromFunction {
                          return XromSecondary{{e.i, e.j}, e.k};
                        },
                        [](const XROMLocalEntry&) -> XromFunction { return XromLocal{}; },
                    },
                    entry);
}

} // namespace

// Takes the state by value and moves it behind one shared const pointer. Both lookups hold that
// pointer, so the tables live as long as either lookup or a copy of it, and the caller's own state
// may go away first.
XromNames xromNames(ParseState state) {
  const auto shared = std::make_shared<const ParseState>(std::move(state));
  return {[shared](const std::string& name, Language language) -> std::optional<XromFunction> {
            // Name and language together form the key: a name entered under one language is not
            // found under another.
            const auto found = shared->xromTable.find({name, language});
            if (found == shared->xromTable.end())
              return std::nullopt;
            return functionOf(found->second);
          },
          [shared](const std::string& name) -> std::optional<PostfixKind> {
            const auto found = shared->postfixTable.find(name);
            if (found == shared->postfixTable.end())
              return std::nullopt;
            return found->second;
          }};
}

// Flattens the directives in source order, which importTables depends on to settle duplicates.
Acc accumulate(const std::vector<ImportKind>& directives) {
  Acc acc;
  const auto append = [](std::vector<std::string>& to, const std::vector<std::string>& names) {
    to.insert(to.end(), names.begin(), names.end());
  };
  for (const ImportKind& directive : directives)
    std::visit(common::overloaded{
                   [&](const ImportModule& d) {
                     // Names and positions are appended in step, so moduleNames[n] belongs to
                     // moduleAt[n] as long as each directive holds as many of one as of the other.
                     append(acc.moduleNames, d.names);
                     acc.moduleAt.insert(acc.moduleAt.end(), d.at.begin(), d.at.end());
                   },
                   [&](const ImportInstr& d) { append(acc.instrNames, d.names); },
                   [&](const PostfixDef& d) {
                     // A repeated name is kept here as a further pair; .postfix A(...) twice gives
                     // two pairs for A.
                     for (const std::string& name : d.names)
                       acc.postNames.emplace_back(name, d.kind);
                   },
               },
               directive);
  return acc;
}

std::vector<std::string> exportSearchPath(const std::vector<std::string>& includeDirectories,
                                          std::string_view sourceName,
                                          const std::string& systemDirectory) {
  // The order is the search priority for a caller that takes the first match: include directories,
  // the source's own directory, then the system directory.
  std::vector<std::string> dirs = includeDirectories;
  dirs.push_back(common::takeDirectory(sourceName));
  dirs.push_back(systemDirectory);
  return dirs;
}

std::string exportFileName(std::string_view moduleName) {
  return common::dropExtension(moduleName) + std::string(file::nut::modExportExt);
}

std::uint8_t xrom(const XROMEntry& entry) { return ij(entry).first; }

std::vector<std::string> overlapMessages(const std::vector<ImportedModule>& modules) {
  // The ordered map makes the messages come out by ascending number. The pointers refer into
  // `modules` and are not kept past the call.
  std::map<std::uint8_t, std::vector<const ImportedModule*>> users;
  for (const ImportedModule& module : modules) {
    // The set counts a module once per number: ten entries on XROM 5 in one module are no overlap,
    // while one entry on 5 in each of two modules is.
    std::set<std::uint8_t> numbers;
    for (const auto& [key, value] : module.def.entries)
      numbers.insert(xrom(value.second));
    for (const std::uint8_t number : numbers)
      users[number].push_back(&module);
  }
  std::vector<std::string> messages;
  for (const auto& [number, sharing] : users) {
    if (sharing.size() < 2)
      continue;
    // Reported at the second module in import order, the first one to collide; the size check
    // above guarantees that it exists.
    std::string message = common::parse::sourcePosText(sharing[1]->at) + ": overlapping modules: ";
    for (std::size_t n = 0; n < sharing.size(); ++n)
      message += (n == 0 ? "" : " and ") +
                 common::readableText(sharing[n]->def.title, common::isPrintable);
    messages.push_back(message + " on XROM " + std::to_string(number));
  }
  return messages;
}

ParseState importTables(const std::vector<std::string>& instrNames,
                        const std::vector<ImportedModule>& modules,
                        const std::vector<std::pair<std::string, PostfixKind>>& postNames) {
  ParseState state;
  // emplace keeps the entry already there, so the order of these loops is the precedence: a .local
  // name beats a module's entry with the same MCODE key, and an earlier module beats a later one.
  for (const std::string& name : instrNames)
    state.xromTable.emplace(XROMKey{name, Language::MCODE}, XROMLocalEntry{});
  for (const ImportedModule& module : modules)
    for (const auto& [key, value] : module.def.entries)
      state.xromTable.emplace(key, value.second);
  // Here the last definition wins, unlike the table above.
  for (const auto& [name, kind] : postNames)
    state.postfixTable.insert_or_assign(name, kind);
  return state;
}

} // namespace vornale::translator::target::nut::rpn
