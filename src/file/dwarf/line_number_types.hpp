#pragma once
// The vocabulary of DWARF line-number programs, shared by the line-table
// writer and the debugger's line-table reader: the program header, file
// entries, the registers of the line-number state machine, decoded special
// opcodes and the instructions of a program. No bytes are encoded or decoded
// here.

#include "common/shared_variant.hpp"
#include "common/show.hpp"
#include "object/i_attr.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// A file number: an index into the file list of a program.
struct FileNo {
  std::int64_t unFileNo = 0;
  friend bool operator==(const FileNo&, const FileNo&) = default;
};

// An index into the include-directory list.
struct PathIndex {
  std::int64_t unPathIndex = 0;
  friend bool operator==(const PathIndex&, const PathIndex&) = default;
};

struct FileEntry {
  std::string feFilePath;
  PathIndex fePathIndex;
  std::int64_t feTimestamp = 0; // seconds; 0 when not recorded
  std::int64_t feSize = 0;      // bytes; 0 when not recorded
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct Header {
  std::uint64_t hdUnitLength = 0;
  std::uint16_t hdVersion = 0;
  std::uint64_t hdHeaderLength = 0;
  std::uint8_t hdMinInstrLen = 0;
  std::uint8_t hdMaxOpInstr = 0;
  bool hdDefaultIsStmt = false;
  std::int8_t hdLineBase = 0;
  std::uint8_t hdLineRange = 0;
  std::uint8_t hdOpCodeBase = 0;
  std::vector<std::uint8_t> hdOpCodeLengths; // standard opcodes 1 .. opcode_base - 1
  std::vector<std::string> hdIncludePaths;
  std::vector<FileEntry> hdFilePaths;
};

// A special opcode with the line and operation advances it encodes.
struct SpecialOpcode {
  std::uint8_t specOpcode = 0;
  std::int64_t specLine = 0;
  std::uint64_t specOperationAdvance = 0;
  friend bool operator==(const SpecialOpcode&, const SpecialOpcode&) = default;
};

// The registers of the state machine. The instruction attribute register
// (what the bytes at the address hold) is this system's own.
template <typename Address> struct LNState {
  Address _smAddress{};
  std::uint64_t _smOpIndex = 0;
  FileNo _smFile{1};
  std::int64_t _smLine = 1;
  std::int64_t _smColumn = 0;
  bool _smIsStmt = false;
  bool _smBasicBlock = false;
  bool _smEndSequence = false;
  bool _smPrologueEnd = false;
  bool _smEpilogueBegin = false;
  translator::IAttr _smIAttr = translator::IAttr::IA_Empty;
  std::uint64_t _smIsa = 0;
  std::uint64_t _smDiscriminator = 0;
  friend bool operator==(const LNState&, const LNState&) = default;
};

// The initial state: the address and is_stmt flag given, every other register
// at DWARF's initial value and the attribute register empty.
template <typename Address> LNState<Address> newLNState(Address address, bool isStmt) {
  LNState<Address> s;
  s._smAddress = address;
  s._smIsStmt = isStmt;
  return s;
}

#define VORNALE_LN_REGISTER(name)                                                                  \
  template <typename Address> auto name(const LNState<Address>& s) { return s._##name; }           \
  template <typename Address, typename V>                                                          \
  LNState<Address> name(const LNState<Address>& s, V value) {                                      \
    LNState<Address> copy = s;                                                                     \
    copy._##name = value;                                                                          \
    return copy;                                                                                   \
  }
VORNALE_LN_REGISTER(smAddress)
VORNALE_LN_REGISTER(smOpIndex)
VORNALE_LN_REGISTER(smFile)
VORNALE_LN_REGISTER(smLine)
VORNALE_LN_REGISTER(smColumn)
VORNALE_LN_REGISTER(smIsStmt)
VORNALE_LN_REGISTER(smBasicBlock)
VORNALE_LN_REGISTER(smEndSequence)
VORNALE_LN_REGISTER(smPrologueEnd)
VORNALE_LN_REGISTER(smEpilogueBegin)
VORNALE_LN_REGISTER(smIAttr)
VORNALE_LN_REGISTER(smIsa)
VORNALE_LN_REGISTER(smDiscriminator)
#undef VORNALE_LN_REGISTER

// The extended opcode under which SetIAttr is written (in DWARF's vendor
// range); its one-byte operand is the attribute's position.
inline constexpr std::uint8_t setIAttr = 0x85;

// The operation advance of special opcode 255 (that of DW_LNS_const_add_pc).
// A header whose line range is 0 raises std::domain_error ("divide by zero").
std::uint64_t opAdvanceOp255(const Header& header);

// The instructions of a line program.
struct Copy {
  friend bool operator==(const Copy&, const Copy&) = default;
};
struct Special {
  SpecialOpcode opcode;
  friend bool operator==(const Special&, const Special&) = default;
};
struct AdvancePC {
  std::uint64_t advance = 0;
  friend bool operator==(const AdvancePC&, const AdvancePC&) = default;
};
struct AdvanceLine {
  std::int64_t advance = 0;
  friend bool operator==(const AdvanceLine&, const AdvanceLine&) = default;
};
struct SetFile {
  FileNo file;
  friend bool operator==(const SetFile&, const SetFile&) = default;
};
struct SetColumn {
  std::int64_t column = 0;
  friend bool operator==(const SetColumn&, const SetColumn&) = default;
};
struct NegateStmt {
  friend bool operator==(const NegateStmt&, const NegateStmt&) = default;
};
struct SetBasicBlock {
  friend bool operator==(const SetBasicBlock&, const SetBasicBlock&) = default;
};
struct ConstAddPC {
  friend bool operator==(const ConstAddPC&, const ConstAddPC&) = default;
};
// An address advance that is not scaled by the minimum instruction length.
struct FixedAdvancePC {
  std::uint16_t advance = 0;
  friend bool operator==(const FixedAdvancePC&, const FixedAdvancePC&) = default;
};
struct SetPrologueEnd {
  friend bool operator==(const SetPrologueEnd&, const SetPrologueEnd&) = default;
};
struct SetEpilogueBegin {
  friend bool operator==(const SetEpilogueBegin&, const SetEpilogueBegin&) = default;
};
struct SetIsa {
  std::uint64_t isa = 0;
  friend bool operator==(const SetIsa&, const SetIsa&) = default;
};
struct EndSequence {
  friend bool operator==(const EndSequence&, const EndSequence&) = default;
};
template <typename Address> struct SetAddress {
  Address address{};
  friend bool operator==(const SetAddress&, const SetAddress&) = default;
};
struct DefineFile {
  FileEntry entry;
  friend bool operator==(const DefineFile&, const DefineFile&) = default;
};
struct SetDiscriminator {
  std::uint64_t discriminator = 0;
  friend bool operator==(const SetDiscriminator&, const SetDiscriminator&) = default;
};
// An extended opcode that a reader skipped; it changes nothing.
struct Nop {
  friend bool operator==(const Nop&, const Nop&) = default;
};
struct SetIAttr {
  translator::IAttr attr = translator::IAttr::IA_Empty;
  friend bool operator==(const SetIAttr&, const SetIAttr&) = default;
};
// Where a fragment of the program begins: the writer emits no bytes for it and
// records the offset in the line section. Never in a decoded program.
struct StartProgramFragment {
  friend bool operator==(const StartProgramFragment&, const StartProgramFragment&) = default;
};

// One instruction of a line program. Its copies, moves, destructor and
// equality are compiled once for the writer's instructions (line_program.hpp)
// and the reader's (line_number_read.hpp).
template <typename Address>
using LineInstr =
    common::SharedVariant<Copy, Special, AdvancePC, AdvanceLine, SetFile, SetColumn, NegateStmt,
                          SetBasicBlock, ConstAddPC, FixedAdvancePC, SetPrologueEnd,
                          SetEpilogueBegin, SetIsa, EndSequence, SetAddress<Address>, DefineFile,
                          SetDiscriminator, Nop, SetIAttr, StartProgramFragment>;

// Diagnostic text forms.
void showsPrec(std::string& out, int prec, const FileNo& v);
void showsPrec(std::string& out, int prec, const PathIndex& v);
void showsPrec(std::string& out, int prec, const FileEntry& v);
void showsPrec(std::string& out, int prec, const SpecialOpcode& v);

template <typename Address>
void showsPrec(std::string& out, int prec, const LineInstr<Address>& instr) {
  using common::showConstructor;
  std::visit(
      [&](const auto& i) {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, Copy>)
          showConstructor(out, prec, "Copy");
        else if constexpr (std::is_same_v<I, Special>)
          showConstructor(out, prec, "Special", i.opcode);
        else if constexpr (std::is_same_v<I, AdvancePC>)
          showConstructor(out, prec, "AdvancePC", i.advance);
        else if constexpr (std::is_same_v<I, AdvanceLine>)
          showConstructor(out, prec, "AdvanceLine", i.advance);
        else if constexpr (std::is_same_v<I, SetFile>)
          showConstructor(out, prec, "SetFile", i.file);
        else if constexpr (std::is_same_v<I, SetColumn>)
          showConstructor(out, prec, "SetColumn", i.column);
        else if constexpr (std::is_same_v<I, NegateStmt>)
          showConstructor(out, prec, "NegateStmt");
        else if constexpr (std::is_same_v<I, SetBasicBlock>)
          showConstructor(out, prec, "SetBasicBlock");
        else if constexpr (std::is_same_v<I, ConstAddPC>)
          showConstructor(out, prec, "ConstAddPC");
        else if constexpr (std::is_same_v<I, FixedAdvancePC>)
          showConstructor(out, prec, "FixedAdvancePC", static_cast<std::uint64_t>(i.advance));
        else if constexpr (std::is_same_v<I, SetPrologueEnd>)
          showConstructor(out, prec, "SetPrologueEnd");
        else if constexpr (std::is_same_v<I, SetEpilogueBegin>)
          showConstructor(out, prec, "SetEpilogueBegin");
        else if constexpr (std::is_same_v<I, SetIsa>)
          showConstructor(out, prec, "SetIsa", i.isa);
        else if constexpr (std::is_same_v<I, EndSequence>)
          showConstructor(out, prec, "EndSequence");
        else if constexpr (std::is_same_v<I, SetAddress<Address>>)
          showConstructor(out, prec, "SetAddress", i.address);
        else if constexpr (std::is_same_v<I, DefineFile>)
          showConstructor(out, prec, "DefineFile", i.entry);
        else if constexpr (std::is_same_v<I, SetDiscriminator>)
          showConstructor(out, prec, "SetDiscriminator", i.discriminator);
        else if constexpr (std::is_same_v<I, Nop>)
          showConstructor(out, prec, "Nop");
        else if constexpr (std::is_same_v<I, SetIAttr>)
          showConstructor(out, prec, "SetIAttr", i.attr);
        else
          showConstructor(out, prec, "StartProgramFragment");
      },
      instr);
}

} // namespace vornale::file::dwarf
