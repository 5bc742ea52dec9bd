// The examples of README.md, run as a reader runs them: each command of a
// fenced block of commands (lines "$ COMMAND"), in a directory beside the
// examples, must print what the README shows under it, end as its comment
// says and write the files its comment names. The first module's block runs
// first, as the other sections' examples use what it wrote; the blocks of
// the Install section run at the top of the clone.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;

const std::string sectionHeading = "## Your first module in five commands";
const std::string installHeading = "## Install";

// One command of an example: the command line after "$ ", what its comment
// says ("# writes NAME..." the files it writes, "# fails" that it ends with
// status 1), and the lines shown under it.
struct Step {
  std::string command;
  std::set<std::string> writes;
  int status = 0;
  std::string output;
};

// A fenced block of commands, with the heading of its section.
struct Example {
  std::string heading;
  std::vector<std::string> lines;
};

std::string readmeText() {
  std::ifstream in(std::string(VORNALE_SOURCE_DIR) + "/README.md", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fenced blocks whose first line is a command, in README order.
std::vector<Example> examples(const std::string& readme) {
  std::istringstream in(readme);
  std::vector<Example> out;
  std::string heading;
  std::optional<Example> block;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      if (block && !block->lines.empty() && block->lines.front().starts_with("$ "))
        out.push_back(std::move(*block));
      block = block ? std::nullopt : std::optional<Example>(Example{heading, {}});
    } else if (block) {
      block->lines.push_back(line);
    } else if (line.starts_with("## ")) {
      heading = line;
    }
  }
  return out;
}

// The lines of the first block of commands in the section.
std::vector<std::string> exampleBlock(const std::string& readme) {
  for (const Example& example : examples(readme))
    if (example.heading == sectionHeading)
      return example.lines;
  return {};
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

Step stepOf(const std::string& line) {
  Step step{line.substr(2), {}, 0, ""};
  if (const auto comment = step.command.rfind(" # "); comment != std::string::npos) {
    std::istringstream words(step.command.substr(comment + 3));
    std::string word;
    words >> word;
    if (word == "writes") {
      for (std::string name; words >> name;)
        step.writes.insert(name);
    } else if (word == "fails") {
      step.status = 1;
    } else {
      ADD_FAILURE() << "a comment that says neither what is written nor that it fails: " << line;
    }
    step.command.resize(comment);
  }
  step.command = trimmed(step.command);
  return step;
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

// The regular files of a directory by name, with their bytes and their
// inode: a file written anew is replaced by one renamed into place, also
// when its bytes stay the same.
using Written = std::map<std::string, std::pair<std::string, ino_t>>;
Written filesIn(const fs::path& directory) {
  Written files;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      struct stat status {};
      ::stat(entry.path().c_str(), &status);
      files[entry.path().filename().string()] = {
          {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, status.st_ino};
    }
  return files;
}

// The files that are new or written since `before`.
std::set<std::string> written(const Written& before, const Written& after) {
  std::set<std::string> names;
  for (const auto& [name, file] : after)
    if (const auto old = before.find(name); old == before.end() || old->second != file)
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
  const std::vector<Example> blocks = examples(readmeText());
  ASSERT_FALSE(exampleBlock(readmeText()).empty());
  const ScratchDirectory clone("vornale-readme-");
  // A copy, so that no command of the README can change the checkout.
  fs::copy(fs::path(VORNALE_SOURCE_DIR) / "examples", clone / "examples",
           fs::copy_options::recursive);
  fs::copy(fs::path(VORNALE_SOURCE_DIR) / "Makefile", clone / "Makefile");
  const fs::path first = clone / "first";
  fs::create_directory(first);
  const char* path = std::getenv("PATH");
  // A make of the README runs on its own, not as a part of the make that
  // may have started the tests.
  const EnvironmentChanges environment{
      {"PATH", programDirectory() + (path ? std::string(":") + path : std::string())},
      {"MAKEFLAGS", std::nullopt},
      {"MFLAGS", std::nullopt},
      {"MAKELEVEL", std::nullopt}};
  // The first module's commands come first: the later sections use what
  // they wrote.
  std::vector<Example> ordered;
  for (const Example& example : blocks)
    if (example.heading == sectionHeading)
      ordered.insert(ordered.begin(), example);
    else
      ordered.push_back(example);
  for (const Example& example : ordered) {
    const fs::path directory = example.heading == installHeading ? clone.path() : first;
    for (const Step& step : steps(example.lines)) {
      SCOPED_TRACE(example.heading + ": " + step.command);
      const Written before = filesIn(directory);
      const Outcome outcome =
          runAt("/bin/sh", "sh", {"-c", step.command}, environment, directory.string());
      EXPECT_EQ(outcome.out + outcome.err, step.output);
      EXPECT_EQ(outcome.status, step.status);
      EXPECT_EQ(written(before, filesIn(directory)), step.writes);
    }
  }
}

} // namespace
} // namespace vornale::e2e
