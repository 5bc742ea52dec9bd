#include "debugger/nut/debugger_config.hpp"

#include "common/address.hpp"
#include "common/top_level.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/typing/program_types.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/core.hpp"
#include "debugger/nut/debugger_services.hpp"
#include "debugger/nut/disassembler.hpp"
#include "debugger/nut/lua_functions.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"
#include "translator/assembler/target_type_config.hpp"
#include "translator/target/nut/as_config.hpp"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vornale::debugger::target::nut {
namespace {

using translator::target::nut::Reg;

// Code addresses are read with an optional bank, data addresses plainly.
constexpr auto codeAddressParserNut = expression::AddressParser::BankedCodeAddress;
constexpr auto dataAddressParserNut = expression::AddressParser::PlainDataAddress;

// The builders of the two memory kinds whose numbers the Nut narrows; any
// other kind keeps the parts it is given.
std::optional<AddressBuilder> nutAddressBuilder(MemoryKind memory) {
  static const std::map<MemoryKind, AddressBuilder> builders{{MemoryKind::Code, codeAddress},
                                                             {MemoryKind::Data, dataAddress}};
  if (const auto found = builders.find(memory); found != builders.end())
    return found->second;
  return std::nullopt;
}

FullAddress createNutAddress(MemoryKind memory, AddressVal number, std::optional<Bank> bank) {
  return safeCreateAddress(nutAddressBuilder, memory, Address{number}, bank);
}

std::string showNutFullAddress(kernel::interaction::Interpreter interpreter,
                               const FullAddress& address) {
  return nutShowAddress(interpreter, address._address, address._bank);
}

// The bank status of the 16 pages and the 4-level return stack.
bool isRegisterArray(TargetRegister reg) { return reg == Reg::BankStatus || reg == Reg::Reg_SP; }

std::function<DisassembleStyle(const FullAddress&)> defaultStyles(const Driver& driver) {
  return disassembleStyleNut(atomically([&](Transaction& tx) { return getCores(tx, driver); }));
}

// The assembler's C type configuration; the types it makes are the
// debugger's own.
expression::TargetTypeConfig nutTypeConfig(const translator::target::nut::NutOptions& options) {
  return translator::assembler::assemblerTargetTypeConfig(
      options, expression::TypeAnnotation{expression::InternalQT{}});
}

CoreAccess coreAccess(Driver driver) {
  return [driver = std::move(driver)] { return getNutCPU(driver); };
}

// The names of the target's Lua functions are ASCII: one byte per
// character.
std::string luaName(const std::string& name) { return name; }

} // namespace

DebuggerConfig newDebuggerConfig(const translator::target::nut::NutOptions& options,
                                 translator::assembler::AsConfig<TargetRegister> asConfig,
                                 CommandExecutor doCommand, KeyEventHandler keyEvent,
                                 KeyPressHandler keyPressed) {
  DebuggerConfig config;
  config.asConfig =
      std::make_shared<const translator::assembler::AsConfig<TargetRegister>>(std::move(asConfig));
  config.softBreakpointSize = 1;
  config.softBreakpointOpcode = nutSoftBreakpointOpcode;
  // A 10-bit word in two bytes, as the module's ROM page files hold it.
  config.codeWordBytes = 2;
  config.returnAddresses = returnAddressesNut;
  config.returnStackDepth = returnStackDepth;
  config.callReturningTo = callReturningToNut;
  config.addressInEachBank = addressInEachBankNut;
  config.showFullAddress = showNutFullAddress;
  config.createAddress = createNutAddress;
  config.codeAddressParser = codeAddressParserNut;
  config.dataAddressParser = dataAddressParserNut;
  config.normalizeAddress = normalizeAddress;
  config.disassembleStyleAt = defaultStyles;
  config.luaTargetFunctions = [keyEvent, keyPressed](const Driver& driver) {
    return targetLuaFunctions(coreAccess(driver), keyEvent, keyPressed);
  };
  config.luaAdaptedTargetFunctions = [doCommand](const Driver& driver) {
    return targetLuaAdaptedFunctions(luaName, doCommand, coreAccess(driver),
                                     common::homeDirectory().value_or(""));
  };
  config.allowRunWithoutDebugee = true;
  // Built once, with the types typing and evaluation derive from it for the
  // loaded program: every check of a breakpoint condition asks for them.
  config.targetTypeConfig = expression::SharedProgramTypes(nutTypeConfig(options));
  config.registerType = registerTypeNut;
  config.registerArray = isRegisterArray;
  config.registerPrettyPrint = registerPrettyPrintNut;
  return config;
}

expression::ParserConfig<TargetRegister>
parserConfigNut(common::Language language, const translator::target::nut::NutOptions& options) {
  return expression::parserConfig<TargetRegister>(
      language, codeAddressParserNut, createNutAddress,
      std::make_shared<const translator::assembler::AsConfig<TargetRegister>>(
          translator::target::nut::configNut(options)),
      expression::acceptedTypeQualifiers(nutTypeConfig(options)));
}

} // namespace vornale::debugger::target::nut
