// Loading the inputs of a link: which reader each path goes to, the input
// numbers, opening every file before decoding any, the library lookup, and
// archives that GNU ar makes from objects of the object writer.

#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/test_objects.hpp"

#include "common/io_failure.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace link_inputs_test {
namespace {

using file::elf::TUIndex;
namespace fs = std::filesystem;

// Objects are passed to the loader by the same relative paths that writeObject writes to, so these
// tests need the working directory to be the one `write` resolves such paths against. Only the
// library directory is given as a full path below `root`.
class LoadLinkInputs : public testing::TemporaryDirectory {
protected:
  // Numbers the paths by position from 0, so the number in a described result tells which argument
  // it came from.
  std::vector<std::expected<ObjectFile, std::string>> load(const std::vector<std::string>& paths) {
    std::vector<TUIndex> numbers;
    for (std::size_t i = 0; i < paths.size(); ++i)
      numbers.push_back(TUIndex{static_cast<std::int64_t>(i)});
    return loadLinkInputsIn((root / "lib").string(), testing::nutTarget(), numbers, paths);
  }
  // The object of the defined names, written at the path.
  common::Bytes writeObject(const std::string& path, const std::vector<std::string>& publics,
                            const std::vector<std::string>& locals = {}) {
    std::vector<std::pair<std::string, SymbolBinding>> symbols;
    for (const auto& name : publics)
      symbols.emplace_back(name, Public{});
    for (const auto& name : locals)
      symbols.emplace_back(name, Local{});
    // The written bytes are returned so that a test can compare an archive's member with exactly
    // what went into it.
    const common::Bytes bytes = testing::objectBytes(path, symbols);
    write(path, bytes);
    return bytes;
  }
};

// What kind each input became, with its number and path.
std::string describe(const std::expected<ObjectFile, std::string>& input) {
  // Flattens a result into one string, so that kind, number, path and order can be checked in a
  // single comparison.
  if (!input)
    return "error " + input.error();
  if (const auto* o = std::get_if<ObjObject>(&*input))
    return "object " + std::to_string(o->object.eo_tuIndex.unTUIndex) + " " + o->object.eo_filepath;
  const auto& a = std::get<ObjArchive>(*input);
  return "archive " + std::to_string(a.index.unTUIndex) + " " + a.archive.arPath;
}

TEST_F(LoadLinkInputs, ArchivesAndObjectsAreToldApartByTheirLastExtension) {
  writeObject("a.o", {"a"});
  writeObject("main.O", {"main"});
  writeObject("crt0.a.o", {"start"});
  writeObject("dir.a/start.o", {"s"});
  // These eight bytes are the magic string that opens an ar file; with nothing after it the
  // archive is valid and has no members.
  write("libx.a", "!<arch>\n");
  write("LIB.A", "!<arch>\n");
  writeObject("b.o", {"b"});
  std::vector<std::string> described;
  for (const auto& input :
       load({"a.o", "libx.a", "b.o", "LIB.A", "main.O", "crt0.a.o", "dir.a/start.o"}))
    described.push_back(describe(input));
  EXPECT_EQ(described, (std::vector<std::string>{"object 0 a.o", "archive 1 libx.a", "object 2 b.o",
                                                 "archive 3 LIB.A", "object 4 main.O",
                                                 "object 5 crt0.a.o", "object 6 dir.a/start.o"}));
  EXPECT_TRUE(load({}).empty());
}

TEST_F(LoadLinkInputs, FormatErrorsBecomeTheInputsElements) {
  write("bad.o", "not an object");
  write("bad.a", "not an archive");
  writeObject("good.o", {"g"});
  const auto inputs = load({"bad.o", "bad.a", "good.o"});
  // Stops the test here on a wrong count, since the lines below index the elements without a
  // bounds check.
  ASSERT_EQ(inputs.size(), 3u);
  ASSERT_FALSE(inputs[0]);
  // The rest of the decoder's text is left open; only the leading path is fixed.
  EXPECT_TRUE(inputs[0].error().starts_with("bad.o: ")) << inputs[0].error();
  EXPECT_EQ(describe(inputs[1]), "error bad.a: not an archive file");
  EXPECT_EQ(describe(inputs[2]), "object 2 good.o");
}

TEST_F(LoadLinkInputs, EveryInputIsOpenedBeforeAnyIsDecoded) {
  write("bad.o", "not an object");
  // The exception is caught by hand because its message matters: it has to name missing.o. The
  // bytes of bad.o could at most yield an error element, and never.o is absent as well but comes
  // later in the list.
  try {
    load({"bad.o", "missing.o", "never.o"});
    ADD_FAILURE() << "no failure";
  } catch (const common::IOFailure& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("missing.o: ")) << e.what();
  }
  EXPECT_THROW(load({"bad.o", "missing.a"}), common::IOFailure);
}

TEST_F(LoadLinkInputs, AnotherExtensionIsAnInternalError) {
  // The file exists, so the exception comes from the extension and not from a failed read.
  write("rules.scm", "");
  EXPECT_THROW(load({"rules.scm"}), common::MyException);
}

TEST_F(LoadLinkInputs, ABareLibraryNameIsFoundInTheInstallRootsLibraryDirectory) {
  write((root / "lib" / "libm.a").string(), "!<arch>\n");
  const auto inputs = load({"libm.a"});
  EXPECT_EQ(describe(inputs.at(0)), "archive 0 libm.a");
  // With a directory part the name is not looked up as a bare one, and the file just written is
  // not reached.
  EXPECT_THROW(load({"lib/libm.a"}), common::IOFailure);
  common::Configuration<target::nut::CPU> configuration{};
  configuration.installRoot = root.string();
  const auto archive = file::readArchive(configuration, "libm.a");
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(archive->arPath, "libm.a");
  // Number 7 differs from the input's position 0, which shows that the caller's number is used and
  // not the index in the list.
  const auto viaConfiguration =
      loadLinkInputs(configuration, testing::nutConfig(), {TUIndex{7}}, {"libm.a"});
  EXPECT_EQ(describe(viaConfiguration.at(0)), "archive 7 libm.a");
}

TEST_F(LoadLinkInputs, GnuArArchivesOfObjectsReadWithTheirMembersAndIndex) {
  // The symbol lists are chosen for the index check below: "shared" is defined by two members, and
  // "hidden" is local.
  const common::Bytes a = writeObject("a.o", {"alpha", "shared"}, {"hidden"});
  // At 20 characters this name exceeds the 16-byte name field of an ar member header, so GNU ar
  // puts it in a separate name table that the reader has to consult.
  const common::Bytes longName = writeObject("a-long-object-name.o", {"gamma"});
  const common::Bytes b = writeObject("b.o", {"beta", "shared"});
  ar("rcs libt.a a.o a-long-object-name.o b.o");
  writeObject("main.o", {"main"});
  const auto inputs = load({"main.o", "libt.a"});
  ASSERT_TRUE(inputs.at(1)) << inputs[1].error();
  // Refers into `inputs`, which has to outlive it.
  const file::Archive& archive = std::get<ObjArchive>(*inputs[1]).archive;
  EXPECT_EQ(archive.arMembers,
            (file::ArchiveMembers{
                {1, {"a.o", a}}, {2, {"a-long-object-name.o", longName}}, {3, {"b.o", b}}}));
  // Members are numbered from 1 in archive order. A symbol with several definers lists the later
  // member first, so "shared" gives 3 (b.o) before 1 (a.o), and the local "hidden" does not appear
  // at all.
  EXPECT_EQ(
      archive.arSymbols,
      (file::ArchiveSymbols{{"alpha", {1}}, {"beta", {3}}, {"gamma", {2}}, {"shared", {3, 1}}}));
}

TEST_F(LoadLinkInputs, BsdArchivesKeepTheirMemberNames) {
  const common::Bytes longName = writeObject("a-long-object-name.o", {"gamma"});
  const common::Bytes b = writeObject("b.o", {"beta"});
  // The BSD format stores a long name in front of the member's data instead of in a name table, so
  // the reader must split the two for the bytes to match.
  ASSERT_EQ(std::system("llvm-ar-14 --format=bsd rc libbsd.a a-long-object-name.o b.o"), 0);
  const auto archive = file::readArchiveIn("", "libbsd.a");
  ASSERT_TRUE(archive) << archive.error();
  std::vector<std::pair<std::string, common::Bytes>> members;
  // A BSD archive keeps its symbol table as an ordinary member whose name starts with "__.SYMDEF";
  // it is skipped so that only the two objects are compared.
  for (const auto& [index, member] : archive->arMembers)
    if (!member.first.starts_with("__.SYMDEF"))
      members.push_back(member);
  EXPECT_EQ(members, (std::vector<std::pair<std::string, common::Bytes>>{
                         {"a-long-object-name.o", longName}, {"b.o", b}}));
}

} // namespace
} // namespace link_inputs_test
} // namespace vornale::translator::linker
