/*
 * Assembles the demo program in a scratch directory and turns an assembled object into the
 * debugger's debug-information record. The path that the first step returns is what the second
 * takes. Both hand a failure back as text instead of failing the test, so the caller must check
 * the result before using it.
 */
#include "debug_info_support.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>

namespace vornale::e2e {
namespace {

using debugger::FullAddress;

FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, debugger::MemoryKind::Code, {}};
}

} // namespace

std::expected<std::string, std::string> assembleDemo(const ScratchDirectory& dir) {
  // copy_file throws if the source is missing or demo.s already exists, so call this once per
  // directory; only a failed assembler run comes back as an error value.
  std::filesystem::copy_file(checkoutPath("examples/gorvel/demo.s"), dir / "demo.s");
  const Outcome assembled = dir.run("gorvel", {"-g", "demo.s"});
  if (assembled.status != 0)
    return std::unexpected(assembled.err);
  return (dir / "demo.o").string();
}

std::expected<std::shared_ptr<const debugger::kernel::ProgramDebugInfo>, std::string>
objectDebugInfo(const std::string& object) {
  using translator::target::nut::Reg;
  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto program = file::elf::readProgram(config, object);
  if (!program)
    return std::unexpected(program.error());
  debugger::kernel::SymbolTable symbols;
  // The reader gives symbol values as plain numbers; each becomes a code address, 0x1a for
  // instance word 0x1a of code memory, while binding and type pass through unchanged.
  for (const auto& [name, symbol] : program->symbolTable) {
    const auto& [value, binding, type] = symbol;
    symbols.emplace(name, std::tuple{code(value), binding, type});
  }
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  auto loaded = debugger::kernel::createDebugInfo<Reg>(
      file::dwarf::registerOfOrdinal<Reg>, config, object, program->debugSections, code, symbols,
      program->absSymbolTable, addFile, {});
  // The loader reports a list of messages; only the first is kept.
  if (!loaded)
    return std::unexpected(loaded.error().front());
  // *loaded is not a local variable's name, so without std::move the shared pointer would be
  // copied.
  return std::move(*loaded);
}

} // namespace vornale::e2e
