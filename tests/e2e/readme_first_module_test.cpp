// The first-module section of README.md, run as a reader runs it: each
// command of its example, in a directory beside the examples, must print
// what the README shows under it and write the files its comment names.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

const std::string sectionHeading = "## Your first module in five commands";

// One command of the example: the command line after "$ ", the files its
// "# writes" comment names, and the lines shown under it.
struct Step {
  std::string command;
  std::set<std::string> writes;
  std::string output;
};

std::string readmeText() {
  std::ifstream in(std::string(VORNALE_SOURCE_DIR) + "/README.md", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of the first fenced block after the section's heading.
std::vector<std::string> exampleBlock(const std::string& readme) {
  std::istringstream in(readme.substr(std::min(readme.find(sectionHeading), readme.size())));
  std::vector<std::string> block;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      if (inside)
        return block;
      inside = true;
    } else if (inside) {
      block.push_back(line);
    }
  }
  return {};
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

Step stepOf(const std::string& line) {
  std::string command = line.substr(2);
  std::set<std::string> writes;
  if (const auto comment = command.find(" # writes "); comment != std::string::npos) {
    std::istringstream names(command.substr(comment + 10));
    for (std::string name; names >> name;)
      writes.insert(name);
    command.resize(comment);
  }
  return {trimmed(command), writes, ""};
}

std::vector<Step> steps(const std::vector<std::string>& block) {
  std::vector<Step> out;
  for (const std::string& line : block) {
    if (line.starts_with("$ "))
      out.push_back(stepOf(line));
    else if (!out.empty())
      out.back().output += line + "\n";
  }
  return out;
}

// The regular files of a directory by name, with their bytes.
Files filesIn(const fs::path& directory) {
  Files files;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
    }
  return files;
}

// The files that are new or changed since `before`.
std::set<std::string> written(const Files& before, const Files& after) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : after)
    if (const auto old = before.find(name); old == before.end() || old->second != bytes)
      names.insert(name);
  return names;
}

TEST(ReadmeFirstModule, ExampleHoldsTheFiveCommandsTheHeadingPromises) {
  const std::vector<Step> example = steps(exampleBlock(readmeText()));
  ASSERT_EQ(example.size(), 5u) << "no example of five commands under \"" << sectionHeading << "\"";
  for (const Step& step : example)
    EXPECT_FALSE(step.command.empty());
}

TEST(ReadmeFirstModule, EachCommandPrintsAndWritesWhatTheReadmeShows) {
  const std::vector<Step> example = steps(exampleBlock(readmeText()));
  ASSERT_FALSE(example.empty());
  const ScratchDirectory clone("vornale-readme-");
  // A copy, so that no command of the README can change the checkout.
  fs::copy(fs::path(VORNALE_SOURCE_DIR) / "examples", clone / "examples",
           fs::copy_options::recursive);
  const fs::path first = clone / "first";
  fs::create_directory(first);
  const char* path = std::getenv("PATH");
  const EnvironmentChanges environment{
      {"PATH", programDirectory() + (path ? std::string(":") + path : std::string())}};
  for (const Step& step : example) {
    const Files before = filesIn(first);
    const Outcome outcome =
        runAt("/bin/sh", "sh", {"-c", step.command}, environment, first.string());
    EXPECT_EQ(outcome.out + outcome.err, step.output) << step.command;
    EXPECT_EQ(outcome.status, 0) << step.command;
    EXPECT_EQ(written(before, filesIn(first)), step.writes) << step.command;
  }
}

} // namespace
} // namespace vornale::e2e
