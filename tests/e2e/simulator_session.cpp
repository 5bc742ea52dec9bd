/*
 * Builds and loads the small programs that the end-to-end tests run on. Source, link rules and a
 * module description are written to a scratch directory, assembled and linked into prog.elf, and
 * then loaded through a driver. The LoadedProgram fixture does all of this in its set-up and keeps
 * the page and debug information, which its address and stop-location helpers depend on.
 */
#include "simulator_session.hpp"

#include "debugger/kernel/search_path.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/source_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vornale::e2e {

namespace {

// One position-independent page of 0x1000 words. HEADER1 is pinned to offset 0 and Code1 follows
// it, so after a two-word header the first instruction is at offset 2; unused words are 0.
const char* const onePageRules = R"(
(define memories
  '((memory ONE (address (#x0 . #xFFF)) (position independent)
            (section (HEADER1 #x0) Code1) (fill 0))))
)";

const char* const onePageDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" Title=\"One\" "
    "Version=\"1A\" PartNumber=\"\" Author=\"T\" Copyright=\"\" License=\"\" Comments=\"\" "
    "Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n"
    "  <Page Name=\"ONE\" Identity=\"ONE-1A\" Page=\"Any\" PageGroup=\"0\" Bank=\"1\" "
    "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n</ModFile>\n";

} // namespace

// One word per instruction: START is at page offset 2 and the final rtn at offset 5.
const char* const fourLineProgram = R"(
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  c=0     x
        c=c-1   x
        a=c     x
        rtn
)";

// The branch at offset 4 returns to LOOP at offset 3 until the addition carries, and only then is
// DONE at offset 5 reached.
const char* const loopProgram = R"(
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  c=0     x
LOOP:   a=a+1   w
        gonc    LOOP
DONE:   rtn
)";

const char* const specialSymbolsProgram = R"(
        .public START
        .public _DebugBreak
        .public _Stub_exit
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
_DebugBreak:
        rtn
_Stub_exit:
        rtn
)";

const char* const plainProgram = R"(
        .public START
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
        rtn
)";

// A failed load comes back as the error text, so the caller decides how to report it.
std::expected<debugger::target::LoadedExecutable, std::string>
loadLinkedProgram(const debugger::target::Driver& driver, const ScratchDirectory& dir) {
  debugger::kernel::EnvironmentDirectories environment;
  environment.cwd = dir.path().string();
  const auto addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  return driver.loadExecutable(std::nullopt, (dir / "prog.elf").string(), addFile, environment);
}

void LoadedProgram::SetUp() {
  linkOnePageProgram(dir_, fourLineProgram, DebugInformation::With);
  auto loaded = loadLinkedProgram(driver_, dir_);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->warning, std::nullopt);
  ASSERT_EQ(loaded->handle._attachedPages.size(), 1u);
  // Page number to first address: page 8 gives 0x8000, and code(2) is then 0x8002.
  page_ = static_cast<std::uint64_t>(loaded->handle._attachedPages.front()) << 12;
  debugInfo_ = loaded->debugInfo;
  // stopLocation dereferences this optional without a check, so set-up must stop here if it is
  // empty.
  ASSERT_TRUE(*debugInfo_->_sourceLineInfo);
}

debugger::FullAddress LoadedProgram::code(std::uint64_t offset) const {
  return {debugger::Address{page_ + offset}, debugger::MemoryKind::Code, {}};
}

debugger::Location LoadedProgram::stopLocation(std::int64_t before, std::int64_t after,
                                               std::int64_t lines, std::uint64_t offset) const {
  // An aliasing pointer: it points at the line table inside the optional but shares ownership of
  // the whole object, so the table stays alive as long as the pointer does.
  const std::shared_ptr<const debugger::info::SourceLineInfo> lineInfo(
      debugInfo_->_sourceLineInfo, &**debugInfo_->_sourceLineInfo);
  const auto upgrade =
      debugger::kernel::locationWithDisassembly(debugger::kernel::StopDisassembly{}, before, after,
                                                lines, simulator_.config, debugInfo_, lineInfo);
  return upgrade(driver_, core_, debugger::basicLocation(code(offset)));
}

// Returns void because the ASSERT macros need it. A failure ends only this function, so the caller
// carries on unless it checks for one.
void linkOnePageProgram(const ScratchDirectory& dir, const std::string& source,
                        DebugInformation debug) {
  dir.write("prog.s", source);
  dir.write("prog.scm", onePageRules);
  dir.write("prog.moddesc", onePageDescription);
  std::vector<std::string> assemble{"prog.s"};
  std::vector<std::string> link{"prog.o", "prog.scm", "prog.moddesc"};
  if (debug == DebugInformation::With) {
    // Both tools get the option, placed ahead of the file names.
    assemble.insert(assemble.begin(), "-g");
    link.insert(link.begin(), "-g");
  }
  // The linker reads the prog.o made here, so a failed assembly must end the function before
  // linking.
  const Outcome assembled = dir.run("gorvel", assemble);
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked = dir.run("morkin", link);
  ASSERT_EQ(linked.status, 0) << linked.err;
}

} // namespace vornale::e2e
