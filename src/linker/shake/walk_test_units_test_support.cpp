/*
 * Turns the small unit descriptions of the tests into real object bytes and link inputs. The bytes
 * come from the object writer; an object input is then decoded from them, while an archive keeps
 * its members as undecoded bytes. Problems are recorded as test failures, and a value is still
 * returned.
 */
#include "linker/shake/walk_test_units.hpp"

namespace vornale::translator::linker::testing {

common::Bytes unitBytes(const std::string& path, const Unit& unit) {
  t::WriterInputs inputs;
  const common::SourcePos where{{"u.s", 1, 1}, {}};
  std::set<std::string> defined;
  for (const UnitDefinition& d : unit.definitions) {
    // Must agree with the numbering of the sections below: position 0 becomes section 1 with
    // fragment 10, position 1 section 2 with fragment 20.
    const auto id = static_cast<std::int64_t>(d.fragment + 1);
    inputs.define(d.name, expr::Reloc{expr::SectionID{id}, assembler::FragmentID{id * 10}, 0},
                  d.binding, where);
    defined.insert(d.name);
  }
  std::vector<t::Section> sections;
  for (std::size_t i = 0; i < unit.fragments.size(); ++i) {
    const UnitFragment& f = unit.fragments[i];
    std::vector<t::Op> nodes{t::words({1})};
    for (const std::string& call : f.calls) {
      // True only for a name neither defined by the unit nor called before, so each such name is
      // declared external once. The definitions must therefore be entered first.
      if (defined.insert(call).second)
        inputs.define(call, expr::Value{0}, Extern{}, where);
      const RelocationExpr request{std::nullopt, unusedRelocation(RelID{4}), 0,
                                   expr::Identifier{common::intern(call)}, 0};
      nodes.push_back(t::relocated({request}, t::words({0, 0})));
    }
    const auto id = static_cast<std::int64_t>(i + 1);
    // The size counts 2 for the opening word and 4 for the two words of each call: two calls give
    // 10.
    sections.push_back(
        t::section(id, f.section, f.type,
                   {t::fragment(id * 10, nodes, 2 + 4 * f.calls.size(), f.attributes)}));
  }
  std::vector<common::Symbol> required;
  for (const std::string& name : unit.requires_)
    required.push_back(common::intern(name));
  inputs.runtimeAttributes = unit.attributes;
  const auto code = inputs.object(path, sections, {}, unit.language, required);
  EXPECT_TRUE(code.diagnostics.empty()) << path;
  return code.bytes;
}

ObjectFile objectInput(std::int64_t number, const std::string& path, const Unit& unit) {
  auto object = file::elf::decodeObjectCode(nutTarget(), file::elf::TUIndex{number}, path,
                                            unitBytes(path, unit));
  EXPECT_TRUE(object) << (object ? "" : object.error());
  // After a failed decoding an empty object lets the test run on.
  return ObjObject{object ? std::move(*object) : file::elf::ELFObject{}};
}

ObjectFile archiveInput(std::int64_t number, const std::string& path,
                        const std::vector<std::pair<std::string, Unit>>& members) {
  file::Archive archive{{}, {}, path};
  std::int64_t index = 0;
  for (const auto& [name, unit] : members) {
    // Member indexes start at 1.
    ++index;
    archive.arMembers.emplace(index, std::pair{name, unitBytes(name, unit)});
    // A name defined by several members lists all their indexes, in member order.
    for (const UnitDefinition& d : unit.definitions)
      if (!std::holds_alternative<Local>(d.binding))
        archive.arSymbols[d.name].push_back(index);
  }
  return ObjArchive{file::elf::TUIndex{number}, std::move(archive)};
}

} // namespace vornale::translator::linker::testing
