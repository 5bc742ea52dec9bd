#pragma once
// What the tests of the Nut writers share: the link types as the writers
// see them, a placed link of module pages, module descriptions written to
// the current directory, and running a plan's writers.

#include "common/file_io.hpp"
#include "file/nut/mod_file.hpp"
#include "linker/driver/link_completion.hpp"
#include "linker/driver/link_run_directory.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "linker/relocation/relocation_group.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker::testing {

// What the Nut writers read of placement's record.
struct NutLinkResult {
  std::vector<LinkSectionHeader> infoSectionHeaders;
  std::vector<Mem> finalMemories;
  std::set<common::Bytes> outputNameSet;
  file::elf::ExecutableSymbolMap outputSymbols;
  LinkSymbolsByName symbolMap;
  Desc description;
  Desc boundDescription;
};

struct NutTestLink {
  using Core = target::nut::CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = NoReloc;
  using Outcome = std::pair<NutLinkResult, PlacementState>;
  using Writer = OutputWriter<WriterInputs<Kind, NutLinkResult>>;
  using PostStep = RelocationRequestBuilder;
};

// A page image of 4096 words, zero but where set.
struct ModulePage {
  file::nut::PageImage words = file::nut::PageImage(file::nut::pageWords, 0);
  ModulePage& set(std::size_t at, std::uint16_t value) {
    words.at(at) = value;
    return *this;
  }
};

// A placed position-independent memory holding the page's words, high
// byte first (the Nut's byte order): any page of the description may take
// it.
inline Mem pageMemory(const std::string& name, std::int64_t relocIndex, const ModulePage& page) {
  Mem m = placedMemory(name, {0, 0xFFF}, {});
  m.m_relocIndex = MemoryRelocIndex{relocIndex};
  m.m_prefix.adrLoadReloc = m.m_relocIndex;
  for (const std::uint16_t word : page.words) {
    m.m_contents.push_back(static_cast<char>(word >> 8));
    m.m_contents.push_back(static_cast<char>(word & 0xFF));
  }
  return m;
}

// A port module description of plug-in pages 8, 9, ... named by `pages`.
inline std::string moduleDescription(const std::vector<std::string>& pages,
                                     const std::string& category = "2") {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<ModFile FileFormat=\"MOD1\" Title=\"TEST\" Version=\"1A\" PartNumber=\"\" "
                     "Author=\"\" Copyright=\"\" License=\"\" Comments=\"\" Category=\"" +
                     category + "\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n";
  int page = 8;
  for (const std::string& name : pages)
    text += "  <Page Name=\"" + name + "\" Identity=\"\" Page=\"" + std::to_string(page++) +
            "\" PageGroup=\"0\" Bank=\"1\" BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" "
            "FAT=\"1\"/>\n";
  return text + "</ModFile>\n";
}

inline void writeTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The writer inputs of a link of the memories, without board support and
// without a cross reference (the tests turn it off).
struct NutWriterRun {
  explicit NutWriterRun(std::vector<Mem> memories, std::vector<std::string> outputs = {})
      : termination(common::terminationSupport(std::move(outputs), {})),
        inputs{translator::clang::Arch::ArchNut, termination,
               common::Lazy<XRef<NoReloc>>([] { return XRef<NoReloc>{}; }), noBoard,
               common::Lazy<NutLinkResult>(
                   [result = NutLinkResult{{}, std::move(memories), {}, {}, {}, {}, {}}] {
                     return result;
                   })} {}

  // Runs every writer of the plan and commits what they staged.
  template <typename Plan> void write(const Plan& plan) const {
    common::StagedFiles outputs;
    for (const auto& [path, writer] : plan.writers)
      ASSERT_TRUE(writer(outputs, inputs)) << path;
    outputs.commit();
  }

  common::TerminationSupport termination;
  std::optional<BoardSupport> noBoard;
  WriterInputs<NoReloc, NutLinkResult> inputs;
};

} // namespace vornale::translator::linker::testing
