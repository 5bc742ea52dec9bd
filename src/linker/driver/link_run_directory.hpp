#pragma once
// A fixture for tests that run a link: a fresh current directory per test,
// with an install root beside it that holds an empty `linker-rules` folder,
// and the Nut linker's configuration pointing at that root.

#include "common/configuration.hpp"
#include "common/temporary_directory_test_support.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vornale::translator::linker::testing {

class LinkRunDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(base_ / "cwd");
    std::filesystem::create_directories(base_ / "root" / "linker-rules");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(base_ / "cwd");
    configuration_ =
        common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
    configuration_.installRoot = (base_ / "root").string();
  }
  // The directory goes with the fixture, after the test has left it.
  void TearDown() override { std::filesystem::current_path(previous_); }

  common::testing::TemporaryDirectory scratch_{"vornale-link-run-"};
  std::filesystem::path base_ = scratch_.path();
  std::filesystem::path previous_;
  common::Configuration<target::nut::CPU> configuration_;
};

} // namespace vornale::translator::linker::testing
