// Tree shaking from files: the numbering of input files, library files and
// archive members, the readers' messages and the two reading phases, the
// completion of the library list, the board-support lookup and the
// selection it returns.

#include "linker/shake/tree_shake.hpp"
#include "linker/shake/walk_test_units.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace tree_shake_test {
namespace {

using common::options::Target;
using testing::Unit;
using testing::unitBytes;

const SymbolBinding pub = Public{};

// The unit has a single fragment, so the definition's fragment position is 0.
Unit defining(const std::string& name, std::vector<std::string> calls = {},
              std::vector<RTAttr> attributes = {}, SymbolBinding binding = pub) {
  return Unit{{{"code", std::move(calls)}}, {{name, binding, 0}}, std::move(attributes)};
}

TreeShakeOptions options(std::vector<std::string> roots = {}) {
  TreeShakeOptions o;
  o.programRoot = "__program_root_section";
  // The roots are needed in two places: they are copied here first, because the next statement
  // moves the vector away.
  o.definitions.rootSymbols = {roots.begin(), roots.end()};
  o.extraRoots = std::move(roots);
  return o;
}

using Units = std::vector<std::pair<std::string, std::int64_t>>;

// Keeps the order of the selected objects, so that comparing the result checks their places in the
// link as well as their numbers.
Units numbered(const TreeShakeSelection& selection) {
  Units units;
  for (const auto& object : selection.objects)
    units.emplace_back(object.eo_filepath, object.eo_tuIndex.unTUIndex);
  return units;
}

class TreeShake : public testing::TemporaryDirectory {
protected:
  // The path serves both as the file's name and as the name written into the object.
  void object(const std::string& path, const Unit& unit) { write(path, unitBytes(path, unit)); }
  // An archive of one member of that name.
  void archive(const std::string& path, const std::string& member, const Unit& unit) {
    // The member has to exist as a file before ar can pack it.
    object(member, unit);
    ar("rcs " + path + " " + member);
  }

  TreeShakeResult shake(const TreeShakeOptions& o, const std::vector<std::string>& objects,
                        const std::vector<std::string>& libraries = {}) {
    return treeShakeIn(o, (root / "lib").string(), testing::nutTarget(), lookup, false, objects,
                       libraries);
  }

  int lookups = 0;
  std::optional<AutomaticLibraries> automatic;
  // Stands in for the real lookup: it counts its calls and returns whatever `automatic` holds at
  // that moment. A test can therefore set `automatic` after the fixture is built; left alone, it
  // is empty and adds nothing.
  BoardSupportLookup lookup = [this](auto, auto, auto, auto, Target) {
    ++lookups;
    return automatic;
  };
};

// In the third case a.o, libc.a and b.o take 0 to 2 and lx.a takes 3. The member g.o is loaded
// first and gets 4, then f.o gets 5. In the list f.o nevertheless stands between a.o and b.o,
// where its archive was given.
TEST_F(TreeShake, NumbersInputFilesThenLibraryFilesThenMembersAsTheyAreLoaded) {
  object("a.o", defining("a_main"));
  object("b.o", defining("b_main"));
  object("x.O", defining("x_main"));
  archive("libc.a", "f.o", defining("f"));
  archive("lx.a", "g.o", defining("g"));
  archive("y.A", "m.o", defining("y_f"));
  const struct {
    std::vector<std::string> objects;
    std::vector<std::string> libraries;
    std::vector<std::string> roots;
    Units kept;
    // Archives use up a number even if no member of theirs is loaded: in the second case libc.a
    // takes 1, so b.o has 2 and the first free number is 3.
    std::int64_t firstFree;
  } cases[] = {
      {{}, {}, {}, {}, 0},
      {{"a.o", "libc.a", "b.o"}, {}, {}, {{"a.o", 0}, {"b.o", 2}}, 3},
      // A member stands at its archive's place.
      {{"a.o", "libc.a", "b.o"},
       {"lx.a"},
       {"g", "f"},
       {{"a.o", 0}, {"f.o", 5}, {"b.o", 2}, {"g.o", 4}},
       6},
      // Extensions are compared in lower case.
      {{"x.O", "y.A"}, {}, {"y_f"}, {{"x.O", 0}, {"m.o", 2}}, 3},
  };
  for (const auto& c : cases) {
    const auto selection = shake(options(c.roots), c.objects, c.libraries);
    // The message is evaluated only when the assertion fails, so a successful selection is never
    // asked for its error.
    ASSERT_TRUE(selection) << selection.error().front();
    EXPECT_EQ(numbered(*selection), c.kept);
    EXPECT_EQ(selection->firstFreeNumber, file::elf::TUIndex{c.firstFree});
  }
}

TEST_F(TreeShake, ReportsEveryUnreadableInputInOrderBeforeReadingTheLibraries) {
  object("a.o", defining("a_main"));
  write("bad1.o", "not an object");
  // Only the four identifying bytes of an ELF file, with nothing after them. The literal is split
  // because the E would otherwise be read as a further digit of the hexadecimal escape.
  write("bad2.o", "\x7f"
                  "ELF");
  // The library is never opened: it does not exist.
  const auto inputs = shake(options(), {"bad1.o", "a.o", "bad2.o"}, {"missing.a"});
  ASSERT_FALSE(inputs);
  // One message for each bad file, in input order; the readable a.o between them does not end the
  // reading and adds no message.
  ASSERT_EQ(inputs.error().size(), 2u);
  EXPECT_TRUE(inputs.error()[0].starts_with("bad1.o: ")) << inputs.error()[0];
  EXPECT_TRUE(inputs.error()[1].starts_with("bad2.o: ")) << inputs.error()[1];
  // The failed input phase ends the run before the board-support lookup is called.
  EXPECT_EQ(lookups, 0);

  // The same bad file given as a library: the inputs now pass, so the lookup runs once before the
  // library is found unreadable.
  const auto libraries = shake(options(), {"a.o"}, {"bad1.o"});
  ASSERT_FALSE(libraries);
  ASSERT_EQ(libraries.error().size(), 1u);
  EXPECT_TRUE(libraries.error()[0].starts_with("bad1.o: "));
  EXPECT_EQ(lookups, 1);
}

TEST(LibraryCompletion, AddsTheRuntimeLibraryAndTheBoardLibrariesUnlessPresent) {
  // The board brings p.a and q.a, and a library named x.a keeps both out. The directory does not
  // matter: dir/x.a has the same effect, yet crt.a is still added there, since only a file name
  // starting as in clib-small.a or clib-nut.a replaces it.
  const BoardSupport board{"b", {"p.a", "q.a"}, {"x.a"}, std::nullopt, std::nullopt};
  const struct {
    std::vector<std::string> libraries;
    std::optional<BoardSupport> board;
    // Additions go in front of the given libraries, the runtime library before those of the board.
    std::vector<std::string> completed;
  } cases[] = {
      {{}, std::nullopt, {"crt.a"}},
      {{"x.a", "y.a"}, std::nullopt, {"crt.a", "x.a", "y.a"}},
      {{"lib/clib-small.a"}, std::nullopt, {"lib/clib-small.a"}},
      // Only the start of the file name counts.
      {{"myclib-x.a"}, std::nullopt, {"crt.a", "myclib-x.a"}},
      {{"y.a"}, board, {"crt.a", "p.a", "q.a", "y.a"}},
      {{"dir/x.a"}, board, {"crt.a", "dir/x.a"}},
      {{"clib-nut.a", "x.a"}, board, {"clib-nut.a", "x.a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(completeLibraries(c.libraries, "crt.a", c.board), c.completed);
}

TEST_F(TreeShake, TheLookupGivesTheBoardSupportAndForCCodeTheRuntimeLibrary) {
  Unit c = defining("main", {"crt0"});
  // Units are assembly by default; the language is what makes the lookup's runtime library join
  // this link.
  c.language = common::Language::C;
  object("c.o", c);
  object("s.o", defining("main", {"crt0"}));
  // The only definition of crt0 is in this archive, and it carries an attribute whose value
  // matches the setting of the board support `first` below.
  archive("clib-nut.a", "crt.o", defining("crt0", {}, {rtAttrByName("cstartup", "board")}, Weak{}));
  const BoardSupport first{"first", {}, {}, "board", std::nullopt};
  const BoardSupport second{"second", {}, {}, "other", std::nullopt};
  automatic = AutomaticLibraries{"clib-nut.a", {first, second}};

  const auto withC = shake(options(), {"c.o"});
  ASSERT_TRUE(withC) << withC.error().front();
  // The automatic library takes number 1 as an archive, which leaves 2 for its member.
  EXPECT_EQ(numbered(*withC), (Units{{"c.o", 0}, {"crt.o", 2}}));
  ASSERT_TRUE(withC->boardSupport);
  EXPECT_EQ(withC->boardSupport->boardSupportName, "first");
  // The choice is recorded under the number of the loaded member, 2, and not under that of its
  // archive.
  EXPECT_EQ(withC->attributeChoices,
            (std::map<file::elf::TUIndex, ActiveList>{
                {file::elf::TUIndex{2},
                 {{rtAttrByName("cstartup", "board"), RTboardSupport{"first"}}}}}));

  // Without C code no library is added; the board support is still in use.
  const auto assembly = shake(options(), {"s.o"});
  ASSERT_TRUE(assembly);
  // The unit calls crt0 too, but no input defines it here; the selection succeeds all the same.
  EXPECT_EQ(numbered(*assembly), (Units{{"s.o", 0}}));
  EXPECT_EQ(assembly->boardSupport->boardSupportName, "first");
  EXPECT_EQ(lookups, 2);

  // With automatic libraries switched off the lookup is not even called: the count stays at 2 and
  // no board support is reported, although c.o is C code.
  TreeShakeOptions noAuto = options();
  noAuto.noAutoLibraries = true;
  const auto none = shake(noAuto, {"c.o"});
  ASSERT_TRUE(none);
  EXPECT_EQ(numbered(*none), (Units{{"c.o", 0}}));
  EXPECT_FALSE(none->boardSupport);
  EXPECT_EQ(lookups, 2);
}

TEST_F(TreeShake, TheEntryTakesItsSettingsFromTheLinkOptions) {
  object("a.o", defining("a_main"));
  auto configuration =
      common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
  configuration.installRoot = root.string();
  auto linkOptions = target::nut::defaultOptionsNut();
  // One root that no input defines and one that a.o does, so the expected single message shows
  // that only the first is refused.
  linkOptions._optExtraRoots = {"nowhere", "a_main"};
  const auto unknown =
      treeShake(linkOptions, configuration, testing::nutConfig(), lookup, false, {"a.o"}, {});
  EXPECT_EQ(unknown.error(), std::vector<std::string>{"unknown root symbol \"nowhere\""});
  // The lookup had already run when the unknown root was reported.
  EXPECT_EQ(lookups, 1);
  linkOptions._optExtraRoots = {"a_main"};
  // Switching the automatic libraries off through the link options must reach the selection as
  // well, which the unchanged lookup count below confirms.
  linkOptions._optNoAutoLibraries = true;
  const auto found =
      treeShake(linkOptions, configuration, testing::nutConfig(), lookup, false, {"a.o"}, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(numbered(*found), (Units{{"a.o", 0}}));
  EXPECT_EQ(lookups, 1);
}

} // namespace
} // namespace tree_shake_test
} // namespace vornale::translator::linker
