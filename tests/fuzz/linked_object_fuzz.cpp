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
  '((memory FUZZ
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

// How a link ended.
enum class LinkEnd { Linked, Failed, InternalError };

// Links the objects with the rules file and the description.
LinkEnd link(const LinkDirectory& directory, const std::vector<std::string>& objects) {
  nut::NutOptions options = nut::defaultOptionsNut();
  options._optOutputFile = directory.file("t.mod");
  const auto configuration =
      vornale::common::plainConfiguration<nut::CPU>(nut::toolsNut().linkerTool);
  std::vector<std::string> files;
  for (const std::string& object : objects)
    files.push_back(directory.file(object));
  files.push_back(directory.file("r.scm"));
  files.push_back(directory.file("m.moddesc"));
  try {
    vornale::translator::linker::nutLinkerMain(vornale::translator::linker::nutModuleOutputPlan(),
                                               options, configuration, nut::configNut(options),
                                               files);
  } catch (const vornale::common::cli::ExitRequest& request) {
    return request.status == 0 ? LinkEnd::Linked : LinkEnd::Failed;
  } catch (const vornale::common::MyException& e) {
    return std::holds_alternative<vornale::common::InternalError>(e.alternative())
               ? LinkEnd::InternalError
               : LinkEnd::Failed;
  }
}

bool linked(LinkEnd end) { return end == LinkEnd::Linked; }
bool withoutInternalError(LinkEnd end) { return end != LinkEnd::InternalError; }

// Whether the link of the objects ends as `allowed` says. Its messages are
// kept from the output and written out when it does not. The rules file's
// sandbox takes the real-time timer for its run; the fuzzer's own timeout
// timer is set again after the link.
bool linkEndsAs(const LinkDirectory& directory, const std::vector<std::string>& objects,
                bool (*allowed)(LinkEnd)) {
  itimerval fuzzerTimer{};
  ::getitimer(ITIMER_REAL, &fuzzerTimer);
  std::ostringstream messages;
  std::streambuf* const errors = std::cerr.rdbuf(messages.rdbuf());
  std::streambuf* const output = std::cout.rdbuf(messages.rdbuf());
  const bool ok = allowed(link(directory, objects));
  std::cerr.rdbuf(errors);
  std::cout.rdbuf(output);
  ::setitimer(ITIMER_REAL, &fuzzerTimer, nullptr);
  if (!ok)
    std::cerr << messages.str();
  return ok;
}

} // namespace

// Guile keeps a few small blocks of its own for good on each run; what the
// leak checker looks for is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libguile-3.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LinkDirectory directory;
  // The good objects alone link, so that every input goes on past the
  // description to placement, relocation, the images and the writers.
  static const bool fixtureLinks = linkEndsAs(directory, {"hdr.o", "A.o"}, linked);
  check(fixtureLinks);
  directory.write("X.o", std::string(reinterpret_cast<const char*>(data), size));
  check(linkEndsAs(directory, {"hdr.o", "X.o", "A.o"}, withoutInternalError));
  return 0;
}
