// Fuzz target of the linker past the object reader: the bytes are linked as
// one object among good ones (a page header with the table's end and the
// tail, one function with its table entry) under a fixed rules file and
// module description, through intake, placement, relocation, the images and
// the writers. Input errors, fatal errors and the link's exit status are
// what bad input may give; a crash, a hang or an internal error is a
// finding.

#include "common/cli/run.hpp"
#include "common/configuration.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/temporary_directory_test_support.hpp"
#include "fuzz_check.hpp"
#include "linker/nut/nut_link.hpp"
#include "object/nut/options.hpp"
#include "tools/gorvel/gorvel.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/time.h>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace nut = vornale::translator::target::nut;

constexpr std::string_view header = R"(
        .section HEADER
        .con    9, 2
        .section FATEND
        .con    0, 0
        .section TAIL
        .con    0, 0, 0, 0, 0, 0, 0, 1, 13, 5, 4
)";

constexpr std::string_view function = R"(
        .public FA
        .section FAT
        .fat    FA
        .section Code
        .name   "FA"
FA:     rtn
)";

constexpr std::string_view rules = R"(
(define memories
  '((memory DEMO
            (address (#x0 . #xFFF))
            (position independent)
            (section (HEADER FAT FATEND #x0) Code RPN (TAIL #xFF4))
            (checksum #xFFF hp41)
            (fill 0))))
)";

constexpr std::string_view description = R"(<?xml version="1.0" encoding="UTF-8"?>
<ModFile FileFormat="MOD1" Title="Fuzz" Version="1A" PartNumber="" Author="" Copyright="" License="" Comments="" Category="2" Hardware="0" MemoryModules="0" XMemoryModules="0">
  <Page Name="FUZZ" Identity="FUZZ-1A" Page="8" PageGroup="0" Bank="1" BankGroup="0" RAM="0" WriteProtect="0" FAT="1"/>
</ModFile>
)";

// A directory of the target's own, removed at exit, holding the good
// objects, the rules file and the description.
class LinkDirectory {
public:
  LinkDirectory() {
    write("hdr.o", assembled(header));
    write("A.o", assembled(function));
    write("r.scm", std::string(rules));
    write("m.moddesc", std::string(description));
  }
  std::string file(const std::string& name) const { return (directory_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    vornale::common::replaceFile(file(name), bytes);
  }

private:
  static std::string assembled(std::string_view source) {
    const auto assembly = vornale::tools::gorvel::assembleInMemory(source);
    check(assembly.errors == 0 && !assembly.object.empty());
    return assembly.object;
  }

  vornale::common::testing::TemporaryDirectory directory_{"linked-object-fuzz-"};
};

// Whether the link ended as an input may make it end: with its exit status
// or a fatal error, never an internal error.
bool linksOrFailsCleanly(const LinkDirectory& directory) {
  nut::NutOptions options = nut::defaultOptionsNut();
  options._optOutputFile = directory.file("t.mod");
  const auto configuration =
      vornale::common::plainConfiguration<nut::CPU>(nut::toolsNut().linkerTool);
  const std::vector<std::string> files{directory.file("hdr.o"), directory.file("X.o"),
                                       directory.file("A.o"), directory.file("r.scm"),
                                       directory.file("m.moddesc")};
  try {
    vornale::translator::linker::nutLinkerMain(vornale::translator::linker::nutModuleOutputPlan(),
                                               options, configuration, nut::configNut(options),
                                               files);
  } catch (const vornale::common::cli::ExitRequest&) {
    return true;
  } catch (const vornale::common::MyException& e) {
    return !std::holds_alternative<vornale::common::InternalError>(e.alternative());
  }
}

} // namespace

// Guile keeps a few small blocks of its own for good on each run; what the
// leak checker looks for is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libguile-3.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LinkDirectory directory;
  directory.write("X.o", std::string(reinterpret_cast<const char*>(data), size));
  // The rules file's sandbox takes the real-time timer for its run; the
  // fuzzer's own timeout timer is set again after the link. The link's
  // messages are not looked at.
  itimerval fuzzerTimer{};
  ::getitimer(ITIMER_REAL, &fuzzerTimer);
  std::ostringstream discarded;
  std::streambuf* const errors = std::cerr.rdbuf(discarded.rdbuf());
  std::streambuf* const output = std::cout.rdbuf(discarded.rdbuf());
  const bool clean = linksOrFailsCleanly(directory);
  std::cerr.rdbuf(errors);
  std::cout.rdbuf(output);
  ::setitimer(ITIMER_REAL, &fuzzerTimer, nullptr);
  if (!clean)
    std::cerr << discarded.str();
  check(clean);
  return 0;
}
