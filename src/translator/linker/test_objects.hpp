#pragma once
// Objects for the tree-shaking tests: Nut objects made by the object writer
// (one code section holding the given symbols, with runtime attributes),
// archives of them made by GNU ar in a temporary directory, and decoded
// objects built as records.

#include "file/elf/linking_read.hpp"
#include "file/elf/object_writer.hpp"
#include "translator/assembler/test_config.hpp"
#include "translator/target/nut/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vornale::translator::linker::testing {

namespace a = translator::assembler;

struct TestInstr {
  std::string name;
  friend bool operator==(const TestInstr&, const TestInstr&) = default;
};

inline const a::AsConfig<a::testing::Reg>& nutConfig() {
  static const a::AsConfig<a::testing::Reg> config =
      a::testing::configFor(a::testing::nutRecord(target::nut::CPU::Nut));
  return config;
}

inline file::elf::ObjectTarget nutTarget() { return file::elf::objectTarget(nutConfig()); }

// The bytes of an assembler object with one code fragment of two words that
// holds every symbol, each with its binding.
inline common::Bytes objectBytes(const std::string& path,
                                 const std::vector<std::pair<std::string, SymbolBinding>>& symbols,
                                 const std::vector<RTAttr>& attributes = {}) {
  using Op = a::OpCode<TestInstr>;
  const a::Node<TestInstr> line = a::INode<TestInstr>{
      TestInstr{"nop"}, a::SourceContext{{common::SourcePos{{"t.s", 1, 1}, " nop"}}}};
  const Op words = a::OpWords<TestInstr>{{expr::Value{1}, expr::Value{2}}, line};
  a::Environment environment;
  for (const auto& [name, binding] : symbols)
    environment.symbolTree.insert_or_assign(
        PlainSymbolKey{common::intern(name)},
        a::SymbolValue{expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 0}, binding, std::nullopt,
                       common::SourcePos{{"t.s", 1, 1}, {}}});
  const std::vector<a::Section<Op>> sections = {{a::SectionID{1},
                                                 a::sectionName("code"),
                                                 common::SectionType::TEXT,
                                                 std::nullopt,
                                                 {a::Fragment<Op>{a::FragmentID{10},
                                                                  {a::FragmentAttribute::Root},
                                                                  Alignment{2},
                                                                  std::nullopt,
                                                                  std::nullopt,
                                                                  4,
                                                                  {words}}},
                                                 0}};
  const auto code = file::elf::objectCode<a::testing::Reg, target::nut::CPU, TestInstr>(
      [](target::nut::CPU core) { return common::show(core); },
      [](const auto&) { return std::nullopt; }, [](const auto&) { return std::nullopt; },
      nutConfig(), common::Language::Assembly, target::nut::defaultOptionsNut(),
      file::dwarf::ToolSpecificDebugInfo<a::testing::Reg>{}, "/t", {}, path, sections, environment,
      attributes, {}, {});
  EXPECT_TRUE(code.diagnostics.empty());
  return code.bytes;
}

// A directory of its own for one test, removed afterwards; the test runs
// inside it.
class TemporaryDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("vornale-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "work");
    saved = std::filesystem::current_path();
    std::filesystem::current_path(root / "work");
  }
  void TearDown() override {
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(root);
  }
  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Runs GNU ar with the arguments inside the test's directory.
  static void ar(const std::string& arguments) {
    ASSERT_EQ(std::system(("ar " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
  }

  std::filesystem::path root;
  std::filesystem::path saved;
};

} // namespace vornale::translator::linker::testing
