#pragma once
// A fixture for tests that run a link: a fresh current directory per test,
// with an install root beside it that holds an empty `linker-rules` folder,
// and the Nut linker's configuration pointing at that root.

#include "common/configuration.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace vornale::translator::linker::testing {

class LinkRunDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("vornale-link-run-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "cwd");
    std::filesystem::create_directories(base_ / "root" / "linker-rules");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(base_ / "cwd");
    configuration_ =
        common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
    configuration_.installRoot = (base_ / "root").string();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(base_);
  }

  std::filesystem::path base_;
  std::filesystem::path previous_;
  common::Configuration<target::nut::CPU> configuration_;
};

} // namespace vornale::translator::linker::testing
