#include "debugger/nut/register_view.hpp"

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "object/nut/instruction.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/ram.hpp"
#include "simulator/rom.hpp"
#include "simulator/util.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/target/nut/operand_module.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using expression::DQT;
using frame::ViewRegister;
using frame::ViewRegisterArgument;
using frame::ViewRegisterArray;
using frame::ViewValue;
using RegisterInteger = expression::IntegralValue<Reg, DQT>;
using RegisterAddress = expression::AddressValue<DQT>;

constexpr std::size_t stackEntries = 4;
constexpr std::int64_t lastStackIndex = 3;
constexpr std::int64_t lastBankPage = 15;
// The digits a 56-bit register holds: 0 to 13.
constexpr std::int64_t lastDigit56 = 13;
// The flag-input word of a register read has this bit set whenever any
// line is set.
constexpr std::uint64_t anyFlagInputBit = 0x2000;

// ---------------------------------------------------------------------------
// Display pairs

// Flag registers hold 0 or 1.
std::string showFlagValue(std::uint64_t v) { return v == 0 ? "no" : "yes"; }

std::uint64_t readFlagText(const std::string& text) {
  return !text.empty() && (text.front() == 'y' || text.front() == 'Y') ? 1 : 0;
}

// The sign digit, the ten mantissa digits and the three exponent digits,
// joined with ".". A value wider than 56 bits keeps its extra digits in
// front of the sign digit.
std::string show56(std::uint64_t v) {
  const std::string digits = simulator::hex14(v);
  const std::size_t sign = digits.size() - 13;
  return digits.substr(0, sign) + "." + digits.substr(sign, 10) + "." + digits.substr(sign + 10);
}

// The hexadecimal digits of the text, every other character dropped.
std::uint64_t read56Text(const std::string& text) {
  std::string digits;
  std::ranges::copy_if(text, std::back_inserter(digits),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
  return *simulator::unhex(digits);
}

const RegisterPrettyPrint& flagDisplay() {
  static const RegisterPrettyPrint pair{showFlagValue, readFlagText};
  return pair;
}

const RegisterPrettyPrint& display56() {
  static const RegisterPrettyPrint pair{show56, read56Text};
  return pair;
}

// ---------------------------------------------------------------------------
// The register table

// The flag-input lines, with the selected timer chip's request among them,
// and bit 13 set whenever any line is.
std::uint64_t flagInputWord(const NutState& s) {
  const std::uint64_t lines = s._fi | (simulator::peripheralFlags(s._pers, s._cycles) & 0xFFFF);
  return lines == 0 ? 0 : lines | anyFlagInputBit;
}

struct TableRegister {
  ViewRegister description;
  std::uint64_t (*read)(const NutState&);
};

// The scalar registers in the register window's order.
const std::vector<TableRegister>& registerTable() {
  using R = Reg;
  using S = const NutState&;
  const auto plain = [](R reg, std::int64_t width) { return ViewRegister{reg, width, {}}; };
  const auto flag = [](R reg) { return ViewRegister{reg, 1, flagDisplay()}; };
  const auto word = [](R reg) { return ViewRegister{reg, 56, display56()}; };
  static const std::vector<TableRegister> table = {
      {plain(R::PC, 16), [](S s) -> std::uint64_t { return s._pc; }},
      {flag(R::CY), [](S s) -> std::uint64_t { return s._carry; }},
      {word(R::Reg_A), [](S s) -> std::uint64_t { return s._a; }},
      {word(R::Reg_B), [](S s) -> std::uint64_t { return s._b; }},
      {word(R::Reg_C), [](S s) -> std::uint64_t { return s._c; }},
      {word(R::Reg_M), [](S s) -> std::uint64_t { return s._m; }},
      {word(R::Reg_N), [](S s) -> std::uint64_t { return s._n; }},
      {plain(R::Reg_G, 8), [](S s) -> std::uint64_t { return s._g; }},
      {plain(R::Reg_T, 8), [](S s) -> std::uint64_t { return s._t; }},
      {plain(R::Reg_ST, 8), [](S s) -> std::uint64_t { return s._stl; }},
      {plain(R::Reg_STH, 8), [](S s) -> std::uint64_t { return s._sth; }},
      {plain(R::Reg_FI, 16), flagInputWord},
      {plain(R::Reg_P, 4), [](S s) { return static_cast<std::uint64_t>(s._p); }},
      {plain(R::Reg_Q, 4), [](S s) { return static_cast<std::uint64_t>(s._q); }},
      {flag(R::PActive), [](S s) -> std::uint64_t { return s._p_active; }},
      {flag(R::HexMode), [](S s) -> std::uint64_t { return s._hexmode; }},
      {plain(R::Cycles, 64), [](S s) -> std::uint64_t { return s._cycles; }},
      {plain(R::DADD, 12), [](S s) -> std::uint64_t { return s._ram.daddValue; }},
      {plain(R::PFAD, 8), [](S s) { return static_cast<std::uint64_t>(s._pers._active); }},
  };
  return table;
}

// Null for the two arrays, which are not in the table.
const TableRegister* findTableRegister(Reg reg) {
  const auto& table = registerTable();
  const auto found =
      std::ranges::find(table, reg, [](const TableRegister& r) { return r.description.treg; });
  return found == table.end() ? nullptr : &*found;
}

// Every register but the two arrays is in the table.
const TableRegister& tableRegister(Reg reg) {
  const TableRegister* found = findTableRegister(reg);
  if (!found)
    common::internalError("tableRegister: no such register: " + std::string(common::enumName(reg)));
  return *found;
}

// ---------------------------------------------------------------------------
// Values and names

const DQT& registerIntegerType() {
  static const DQT type({{},
                         translator::compiler::Unsigned{
                             common::BitSize{64}, translator::clang::IntegerKind::IntegerULongLong,
                             "register unsigned long long"},
                         expression::InternalQT{}});
  return type;
}

ViewValue registerInteger(Reg reg, std::uint64_t bits) {
  return RegisterInteger{reg, registerIntegerType(), static_cast<std::int64_t>(bits)};
}

ViewValue codeAddressValue(std::uint16_t address, const NutState& state) {
  return RegisterAddress{expression::voidPointer<DQT>(), codeFullAddress(address, state)};
}

// "$a", "$stk".
std::string registerName(Reg reg) {
  return "$" + std::string(translator::target::nut::regText(reg));
}

bool isArrayRegister(Reg reg) { return reg == Reg::Reg_SP || reg == Reg::BankStatus; }

bool isWordRegister(Reg reg) {
  switch (reg) {
  case Reg::Reg_A:
  case Reg::Reg_B:
  case Reg::Reg_C:
  case Reg::Reg_M:
  case Reg::Reg_N: return true;
  default: return false;
  }
}

const RegisterIndex* indexOf(const ViewRegisterArgument& which) {
  return which.suffix ? std::get_if<RegisterIndex>(&*which.suffix) : nullptr;
}

bool within(std::int64_t n, std::int64_t last) { return n >= 0 && n <= last; }

// ---------------------------------------------------------------------------
// Word-select fields

// The HP names of the word-select fields, in field order: "pt x ... s".
std::string fieldNames() {
  std::string names;
  for (const Field f : common::enumFromTo(Field::Field_PT, Field::Field_S))
    names += (names.empty() ? "" : " ") + std::string(translator::target::nut::fieldText(f));
  return names;
}

// Why a field suffix selects nothing: the register has no fields (only A,
// B, C, M and N have), or the name is no word-select field's. Both are
// refused rather than read as the whole register, which a write would then
// overwrite.
std::optional<std::string> fieldRefusal(const ViewRegisterArgument& which) {
  const auto* named = which.suffix ? std::get_if<RegisterField>(&*which.suffix) : nullptr;
  if (!named)
    return std::nullopt;
  const std::string what = "no field " + named->field + " of " + registerName(which.treg);
  if (!isWordRegister(which.treg))
    return what + " (it has no fields)";
  if (translator::target::nut::fieldFromNameHP(named->field))
    return std::nullopt;
  return what + " (fields: " + fieldNames() + ")";
}

// The field a suffix names, in any letter case (fieldRefusal has taken
// out the other names); no suffix selects W, the whole register.
FieldData selectedField(const NutState& state, const std::optional<RegisterSuffix>& suffix) {
  std::optional<Field> field;
  if (const auto* named = suffix ? std::get_if<RegisterField>(&*suffix) : nullptr)
    field = translator::target::nut::fieldFromNameHP(named->field);
  return fieldData(state, field.value_or(Field::Field_W));
}

// The bits of the field's digits that a 56-bit register holds; a pointer
// the debugger set past digit 13 or below the field's low digit narrows the
// field, down to nothing.
std::int64_t fieldWidth(const FieldData& fd) {
  const std::int64_t high = std::min<std::int64_t>(fd.hi, lastDigit56);
  return 4 * std::max<std::int64_t>(0, high - fd.lo + 1);
}

// ---------------------------------------------------------------------------
// Reading

std::expected<RegisterReading, std::string> readStackElement(const NutState& state,
                                                             const RegisterIndex* index) {
  if (!index)
    return std::unexpected("missing subscript on register " + registerName(Reg::Reg_SP));
  const std::int64_t n = index->index;
  if (!within(n, lastStackIndex))
    return std::unexpected("register index " + std::to_string(n) +
                           " out of range for stack (0-3 allowed)");
  const auto i = static_cast<std::size_t>(n);
  const std::uint64_t entry = i < state._stack.size() ? state._stack[i] : 0;
  return RegisterReading{{Reg::Reg_SP, 16, {}}, registerInteger(Reg::Reg_SP, entry)};
}

// The element width holds the banks 1 to 4.
std::expected<RegisterReading, std::string> readBankElement(const NutState& state,
                                                            const RegisterIndex* index) {
  if (!index)
    return std::unexpected("missing subscript on register " + registerName(Reg::BankStatus));
  const std::int64_t n = index->index;
  if (!within(n, lastBankPage))
    return std::unexpected("register index " + std::to_string(n) +
                           " out of range for bank (0-15 allowed)");
  std::uint64_t bank = simulator::defaultBank;
  for (const auto& [page, active] : simulator::bankEnableStatus(state._mem))
    if (page == static_cast<std::uint64_t>(n))
      bank = active;
  return RegisterReading{{Reg::BankStatus, 4, {}}, registerInteger(Reg::BankStatus, bank)};
}

// ---------------------------------------------------------------------------
// Writing

std::expected<void, std::string> storeStackElement(NutState& state, const RegisterIndex* index,
                                                   std::uint64_t v) {
  if (!index)
    return std::unexpected("stack is an array");
  const std::int64_t n = index->index;
  if (!within(n, lastStackIndex))
    return std::unexpected("stack array index out of range " + std::to_string(n) +
                           " must be in 0-3 range");
  // The stack holds exactly four entries afterwards, missing ones 0.
  std::vector<std::uint16_t> stack(stackEntries, 0);
  std::copy_n(state._stack.begin(), std::min(stackEntries, state._stack.size()), stack.begin());
  stack[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(v);
  state._stack = std::move(stack);
  return {};
}

std::expected<void, std::string> storeBankElement(NutState& state, const RegisterIndex* index,
                                                  std::uint64_t v) {
  if (!index)
    return std::unexpected("bank is an array");
  const std::int64_t n = index->index;
  if (!within(n, lastBankPage))
    return std::unexpected("bank array index out of range " + std::to_string(n) +
                           " must be in 0-15 range");
  auto rom =
      simulator::setBank(state._mem, static_cast<std::uint64_t>(n), static_cast<std::int64_t>(v));
  if (!rom)
    return std::unexpected(std::move(rom.error()));
  state._mem = std::move(*rom);
  return {};
}

// A code address moves pc to its address and, when it names a bank,
// switches the page there (with its partner) to that bank, as the
// bank-enable instruction would; any other value gives pc its bits. The
// write is no call: a NOP at the new pc runs as a NOP, not as the return
// of a routine just called. Nor is the calculator asleep any more: it
// executes from the new pc when it is resumed.
void storeProgramCounter(NutState& state, const ViewValue& value, std::uint64_t v) {
  if (state._cpuMode == CpuMode::LastCall)
    state._cpuMode = CpuMode::Safe;
  state._asleep = false;
  const auto* code = std::get_if<RegisterAddress>(&value);
  if (!code || code->address._memory != MemoryKind::Code) {
    state._pc = static_cast<std::uint16_t>(v);
    return;
  }
  state._pc = static_cast<std::uint16_t>(code->address._address._unAddress);
  if (code->address._bank)
    state._mem = simulator::enrom(code->address._bank->unBank, state._mem, state._pc);
}

// The field's digits of a 56-bit register take the value's low digits; bits
// 56 to 63 stay clear also where a pointer past digit 13 reaches them.
void storeField(NutState& state, Reg reg, const std::optional<RegisterSuffix>& suffix,
                std::uint64_t v) {
  const FieldData fd = selectedField(state, suffix);
  Word& word = rl(reg, state);
  word = simulator::mask56(fd.unmask(word) | fd.mask(fd.offsetL(v)));
}

// The value's low bits, as many as the register is wide.
std::uint64_t cutToWidth(std::uint64_t v, std::int64_t width) {
  return width >= 64 ? v : v & ((std::uint64_t{1} << width) - 1);
}

// Why the register takes no value.
std::string readOnlyText(Reg reg) {
  const std::string why = reg == Reg::Cycles
                              ? "it counts the machine cycles the program has run"
                              : "the status bits change only through the program's instructions";
  return "register " + registerName(reg) + " is read-only: " + why;
}

std::expected<void, std::string> storeRegister(NutState& state, const ViewRegisterArgument& which,
                                               const ViewValue& value, std::uint64_t v) {
  const Reg reg = which.treg;
  const RegisterIndex* index = indexOf(which);
  if (index && !isArrayRegister(reg))
    return std::unexpected("unexpected subscript on register " + registerName(reg));
  if (auto refused = fieldRefusal(which))
    return std::unexpected(std::move(*refused));
  // A scalar register keeps what fits its width, so that it reads back as
  // it is shown and as the instructions see it.
  const TableRegister* scalar = findTableRegister(reg);
  const std::uint64_t held = scalar ? cutToWidth(v, scalar->description.regWidth) : v;
  switch (reg) {
  case Reg::Reg_SP: return storeStackElement(state, index, v);
  case Reg::BankStatus: return storeBankElement(state, index, v);
  case Reg::Reg_A:
  case Reg::Reg_B:
  case Reg::Reg_C:
  case Reg::Reg_M:
  case Reg::Reg_N: storeField(state, reg, which.suffix, v); break;
  case Reg::Reg_G: state._g = static_cast<std::uint8_t>(held); break;
  case Reg::Reg_T: state._t = static_cast<std::uint8_t>(held); break;
  case Reg::Reg_ST:
  case Reg::Reg_STH:
  case Reg::Cycles: return std::unexpected(readOnlyText(reg));
  case Reg::PC: storeProgramCounter(state, value, v); break;
  case Reg::CY: state._carry = held != 0; break;
  case Reg::PActive: state._p_active = held != 0; break;
  case Reg::HexMode: state._hexmode = held != 0; break;
  case Reg::Reg_FI: state._fi = static_cast<std::uint16_t>(held); break;
  // A pointer of 14 or 15, which no instruction makes, narrows the fields.
  case Reg::Reg_P: state._p = static_cast<std::int64_t>(held); break;
  case Reg::Reg_Q: state._q = static_cast<std::int64_t>(held); break;
  case Reg::DADD: state._ram.daddValue = static_cast<std::uint16_t>(held); break;
  case Reg::PFAD: state._pers._active = static_cast<std::int64_t>(held); break;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Arrays

std::string elementSuffix(std::uint64_t index) { return "[" + std::to_string(index) + "]"; }

// All four levels whatever the depth, a level the stack does not hold as
// address 0 (as $stk[n] reads it), so that the register numbers that follow
// the stack keep their meaning from one stop to the next.
ViewRegisterArray stackArray(const NutState& state) {
  std::map<std::uint64_t, ViewValue> elements;
  for (std::size_t i = 0; i < stackEntries; ++i)
    elements.emplace(i, codeAddressValue(i < state._stack.size() ? state._stack[i] : 0, state));
  return {{Reg::Reg_SP, 16, {}}, std::move(elements), elementSuffix};
}

ViewRegisterArray bankArray(const NutState& state) {
  std::map<std::uint64_t, ViewValue> elements;
  for (const auto& [page, bank] : simulator::bankEnableStatus(state._mem))
    elements.emplace(page, codeAddressValue(bank, state));
  // The table's elements are described two bits wide, while an element
  // read by itself is described four bits wide (readBankElement).
  return {{Reg::BankStatus, 2, {}}, std::move(elements), elementSuffix};
}

} // namespace

std::expected<RegisterReading, std::string> readRegister(const NutState& state,
                                                         const ViewRegisterArgument& which) {
  const Reg reg = which.treg;
  const RegisterIndex* index = indexOf(which);
  if (auto refused = fieldRefusal(which))
    return std::unexpected(std::move(*refused));
  if (reg == Reg::Reg_SP)
    return readStackElement(state, index);
  if (reg == Reg::BankStatus)
    return readBankElement(state, index);
  if (index)
    return std::unexpected("unexpected subscript on register " + registerName(reg));
  const TableRegister& entry = tableRegister(reg);
  const std::uint64_t bits = entry.read(state);
  if (reg == Reg::PC)
    return RegisterReading{entry.description,
                           codeAddressValue(static_cast<std::uint16_t>(bits), state)};
  if (!isWordRegister(reg))
    return RegisterReading{entry.description, registerInteger(reg, bits)};
  const FieldData fd = selectedField(state, which.suffix);
  ViewRegister description = entry.description;
  description.regWidth = fieldWidth(fd);
  return RegisterReading{std::move(description), registerInteger(reg, fd.offsetR(fd.mask(bits)))};
}

std::expected<ViewValue, std::string> registerValueNut(const Core& core,
                                                       const ViewRegisterArgument& which) {
  return core.coreStateVar->with(
      [&](const NutState& state) -> std::expected<ViewValue, std::string> {
        std::expected<RegisterReading, std::string> reading = readRegister(state, which);
        if (!reading)
          return std::unexpected(std::move(reading.error()));
        return std::move(reading->value);
      });
}

std::expected<bool, std::string>
writeRegisterNut(const Core& core, const ViewRegisterArgument& which, const ViewValue& value) {
  const std::optional<std::uint64_t> bits = expression::rawValueBits(value);
  if (!bits)
    common::internalError("setRegisterValueNut: a record value has no raw bits to store in " +
                          registerName(which.treg));
  return core.coreStateVar->modifyYielding([&](const NutState& taken) {
    NutState changed = taken;
    std::expected<void, std::string> stored = storeRegister(changed, which, value, *bits);
    if (!stored)
      return std::pair{taken, std::expected<bool, std::string>(std::unexpect, stored.error())};
    const bool woken = taken._asleep && !changed._asleep;
    return std::pair{std::move(changed), std::expected<bool, std::string>(woken)};
  });
}

std::expected<void, std::string>
setRegisterValueNut(const Core& core, const ViewRegisterArgument& which, const ViewValue& value) {
  const std::expected<bool, std::string> written = writeRegisterNut(core, which, value);
  if (!written)
    return std::unexpected(written.error());
  return {};
}

namespace {

RegisterReading tableRegisterReading(const NutState& state, const TableRegister& entry) {
  // No table register refuses a read without a suffix.
  return *readRegister(state, {entry.description.treg, std::nullopt});
}

} // namespace

std::vector<std::pair<ViewRegister, ViewValue>> registerValuesNut(const Core& core) {
  std::vector<std::pair<ViewRegister, ViewValue>> out;
  for (const TableRegister& entry : registerTable()) {
    RegisterReading reading = core.coreStateVar->with(
        [&](const NutState& state) { return tableRegisterReading(state, entry); });
    out.emplace_back(std::move(reading.description), std::move(reading.value));
  }
  return out;
}

std::vector<std::pair<ViewRegister, ViewValue>> registerValuesIn(const NutState& state) {
  std::vector<std::pair<ViewRegister, ViewValue>> out;
  for (const TableRegister& entry : registerTable()) {
    RegisterReading reading = tableRegisterReading(state, entry);
    out.emplace_back(std::move(reading.description), std::move(reading.value));
  }
  return out;
}

std::vector<ViewRegisterArray> registerArraysNut(const Core& core) {
  std::vector<ViewRegisterArray> out;
  out.push_back(core.coreStateVar->with(stackArray));
  out.push_back(core.coreStateVar->with(bankArray));
  return out;
}

std::vector<ViewRegisterArray> registerArraysIn(const NutState& state) {
  return {stackArray(state), bankArray(state)};
}

std::optional<RegisterPrettyPrint> registerPrettyPrintNut(Reg reg) {
  const TableRegister* found = findTableRegister(reg);
  if (!found)
    return std::nullopt;
  return found->description.regPrettyPrint;
}

expression::DQT registerTypeNut(Reg reg) {
  return reg == Reg::PC ? expression::voidPointer<DQT>() : registerIntegerType();
}

} // namespace vornale::debugger::target::nut
