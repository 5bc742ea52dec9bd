#pragma once
// Objects for the tree-shaking tests: Nut objects made by the object writer
// (one code section holding the given symbols, with runtime attributes),
// archives of them made by GNU ar in a temporary directory, and decoded
// objects built as records.

#include "file/elf/linking_read.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/test_config.hpp"
#include "translator/object_writer/object_writer.hpp"
#include "translator/object_writer/test_object.hpp"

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
  namespace t = file::elf::test_object;
  t::WriterInputs inputs;
  for (const auto& [name, binding] : symbols)
    inputs.define(name, t::at(10, 0), binding, common::SourcePos{{"t.s", 1, 1}, {}});
  inputs.runtimeAttributes = attributes;
  const auto code = inputs.object(path, {t::section(1, "code", common::SectionType::TEXT,
                                                    {t::rootFragment(10, {t::words({1, 2})}, 4)})});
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
