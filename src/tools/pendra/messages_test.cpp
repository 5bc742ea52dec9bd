#include "tools/pendra/messages.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::pendra {
namespace {

using Paths = std::vector<std::string>;

TEST(FileExtension, IsTheLastDotOfTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.mod", ".mod"},        {"archive.mod.bak", ".bak"},    {"README", ""},
      {"dir.x/README", ""},     {"dir/sub/Game.MOD2", ".MOD2"}, {".hidden", ".hidden"},
      {"out/base.txt", ".txt"},
  };
  for (const auto& [path, extension] : cases)
    EXPECT_EQ(fileExtension(path), extension) << path;
  EXPECT_EQ(dropExtension("out/base.txt"), "out/base");
  EXPECT_EQ(dropExtension("dir.x/README"), "dir.x/README");
  EXPECT_EQ(baseName("dir/sub/Game.MOD2"), "Game.MOD2");
}

TEST(PartitionByExtension, IgnoresCaseAndKeepsOrder) {
  EXPECT_EQ(partitionByExtension(".rom", {"a.ROM", "b.txt", "c.rom"}),
            (std::pair<Paths, Paths>{{"a.ROM", "c.rom"}, {"b.txt"}}));
  EXPECT_EQ(partitionByExtension(".MODDESC", {"x.rom", "d.moddesc", "README"}),
            (std::pair<Paths, Paths>{{"d.moddesc"}, {"x.rom", "README"}}));
}

std::string fatalText(void (*raise)()) {
  try {
    raise();
  } catch (const common::MyException& e) {
    return std::get<common::FatalError>(e.alternative()).message;
  }
  return "<nothing raised>";
}

TEST(ModuleToolMessages, Texts) {
  EXPECT_EQ(fatalText([] { usageError(); }),
            "either give a single .mod file for exporting meta data, or provide a .moddesc module "
            "description together with .rom files to put together a module");
  EXPECT_EQ(fatalText([] {
              extraFilesError({"notes.txt", "b.bin"});
            }),
            "unexpected extra files: notes.txt b.bin");
  EXPECT_EQ(fatalText([] { pageCountMismatch(2, 3); }),
            "module wants 2, but you specified 3 .rom files");
  EXPECT_EQ(fatalText([] { pageCountMismatch(1, 2); }),
            "module wants 1, but you specified 2 .rom files");
  EXPECT_EQ(fatalText([] { fatalMessageLines({"one", "two", "three"}); }), "one\ntwo\nthree");
  EXPECT_EQ(fatalText([] { fatalMessageLines({}); }), "");
  EXPECT_EQ(fatalText([] {
              differingOutputsError({{"x.moddesc", "do this"}, {"P.rom", "do that"}});
            }),
            "output file `x.moddesc' would overwrite a different file of that name: do this\n"
            "output file `P.rom' would overwrite a different file of that name: do that");
}

} // namespace
} // namespace vornale::tools::pendra
