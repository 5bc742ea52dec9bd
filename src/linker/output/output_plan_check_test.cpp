/*
 * Checks which path lists checkOutputPaths accepts and the exact text it raises for the others.
 * The tests go through failureOf, which turns the raised exception into a string, so that
 * acceptance and refusal are compared alike.
 */
#include "linker/output/output_plan_check.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vornale::translator::linker {
namespace output_plan_check_test {
namespace {

namespace fs = std::filesystem;

std::string failureOf(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs) {
  try {
    checkOutputPaths(outputs, inputs);
  } catch (const common::MyException& e) {
    return e.what();
  }
  // Reached only when the check returns normally, so an empty result stands for acceptance.
  return "";
}

TEST(CheckOutputPaths, AcceptsDistinctPaths) {
  EXPECT_EQ(failureOf({"m.mod", "m.elf", "m.lst"}, {"a.o", "m.moddesc", "r.scm"}), "");
  EXPECT_EQ(failureOf({}, {"a.o"}), "");
}

TEST(CheckOutputPaths, SeesOneFileUnderTwoNames) {
  const fs::path dir =
      fs::temp_directory_path() / ("vornale-plan-check-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The file must exist before the comparison, since two differently spelled names can be matched
  // only through the file both lead to.
  std::ofstream(dir / "a.o") << "object";
  fs::create_symlink(dir / "a.o", dir / "alias.o");
  EXPECT_EQ(failureOf({(dir / "alias.o").string()}, {(dir / "a.o").string()}),
            "fatal error: output file would overwrite an input file: " +
                (dir / "alias.o").string());
  EXPECT_EQ(failureOf({(dir / "a.o").string(), (dir / "alias.o").string()}, {}),
            "fatal error: two outputs would be written to the same file: " +
                (dir / "alias.o").string());
  fs::remove_all(dir);
}

} // namespace
} // namespace output_plan_check_test
} // namespace vornale::translator::linker
