// The Nut link through the generic output plan instead of the Nut plan: the
// objects of the one-page module of tests/fixtures/one_page, assembled by
// gorvel, linked in process into the ELF executable with one segment per
// memory and an image file, which objcopy turns back into the page.

#include "run_program.hpp"

#include "common/cli/run.hpp"
#include "common/configuration.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "linker/nut/nut_link.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;
namespace linker = translator::linker;
namespace nut = translator::target::nut;
using common::options::OutputFormat;

const fs::path fixtures = fixturePath("one_page");

class GenericLink : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"hdr", "a", "b", "r", "t"}) {
      const Outcome assembled = scratch_.run("gorvel", {(fixtures / name).string() + ".s"});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
      files_.push_back((scratch_ / (std::string(name) + ".o")).string());
    }
    files_.push_back((fixtures / "demo.scm").string());
  }

  // The exit status the link ends with.
  int link(OutputFormat format) {
    nut::NutOptions options = nut::defaultOptionsNut();
    options._optOutputFormat = format;
    options._optOutputFile = (scratch_ / "p.elf").string();
    const auto configuration = common::plainConfiguration<nut::CPU>(nut::toolsNut().linkerTool);
    try {
      linker::nutLinkerMain(linker::genericNutOutputPlan(), options, configuration,
                            nut::configNut(options), files_);
    } catch (const common::cli::ExitRequest& exit) {
      return exit.status;
    }
  }

  ScratchDirectory scratch_{"generic-link-"};
  std::vector<std::string> files_;
};

TEST_F(GenericLink, WritesTheExecutableAndAnIntelHexImageOfThePage) {
  if (!fs::exists("/usr/bin/objcopy") || !fs::exists("/usr/bin/readelf"))
    GTEST_SKIP() << "binutils are not installed";
  ASSERT_EQ(link(OutputFormat::IntelHex), 0);
  const Outcome readelf = scratch_.runTool("/usr/bin/readelf", {"-W", "-h", "p.elf"});
  EXPECT_EQ(readelf.status, 0) << readelf.err;
  EXPECT_NE(readelf.out.find("<unknown>: 0x4159"), std::string::npos);
  const Outcome image =
      scratch_.runTool("/usr/bin/objcopy", {"-I", "ihex", "-O", "binary", "p.hex", "p.bin"});
  ASSERT_EQ(image.status, 0) << image.err;
  const std::string page = scratch_.read("p.bin");
  ASSERT_EQ(page.size(), 0x2000u);
  // The header's words, most significant byte first: XROM 5, two functions.
  EXPECT_EQ(page.substr(0, 4), std::string("\x00\x05\x00\x02", 4));
  // The page's last word is its checksum.
  EXPECT_NE(page.substr(0x1ffe), std::string(2, '\0'));
}

TEST_F(GenericLink, TheRawImageIsTheHexImagesBytes) {
  if (!fs::exists("/usr/bin/objcopy"))
    GTEST_SKIP() << "objcopy is not installed";
  ASSERT_EQ(link(OutputFormat::IntelHex), 0);
  ASSERT_EQ(
      scratch_.runTool("/usr/bin/objcopy", {"-I", "ihex", "-O", "binary", "p.hex", "p.bin"}).status,
      0);
  ASSERT_EQ(link(OutputFormat::Raw), 0);
  EXPECT_EQ(scratch_.read("p.raw"), scratch_.read("p.bin"));
}

// The image formats of other processors have no form for a word-addressed
// Nut: the link ends with an error, not an internal one.
class ForeignFormat : public GenericLink, public ::testing::WithParamInterface<OutputFormat> {};

TEST_P(ForeignFormat, EndsTheLinkWithAnError) {
  try {
    EXPECT_EQ(link(GetParam()), 1);
  } catch (const common::MyException& e) {
    EXPECT_TRUE(std::holds_alternative<common::FatalError>(e.alternative())) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignFormat,
                         ::testing::Values(OutputFormat::PGZ, OutputFormat::TOS,
                                           OutputFormat::Hunk),
                         [](const auto& info) {
                           return std::string(common::enumName(info.param));
                         });

} // namespace
} // namespace vornale::e2e
