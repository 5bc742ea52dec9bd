// Fuzz target of the DWARF expression evaluator: bit 0 of the first byte
// chooses the byte order, the rest is an expression, decoded and evaluated
// against an in-memory frame (registers 0 to 63, a word for every memory
// read, a fixed unwind row and a frame base). Any bytes give a decoding
// error, a result or an evaluation error text, never a crash, a hang, a trap
// or an exception.

#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "file/dwarf/expression_read.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Values are annotated with a type name.
template <> struct vornale::debugger::expression::VoidPointerOf<std::string> {
  static std::string value() { return "void *"; }
};

using namespace vornale::file::dwarf;
using vornale::debugger::FullAddress;

namespace {

using V = EvalValue<int, std::string>;
using Nested = EvalContextDWARF<int, std::string>::NestedEvaluator;

struct Frame {
  RegisterNumbering<int> registerOf = [](std::int64_t n) -> std::optional<int> {
    if (n < 0 || n > 63)
      return std::nullopt;
    return static_cast<int>(n);
  };
  MachineAddressLookup machineAddress = [](MachineAddress a) -> std::optional<FullAddress> {
    if (a.unMachineAddress % 2 != 0)
      return std::nullopt;
    return FullAddress{vornale::debugger::Address{static_cast<std::uint64_t>(a.unMachineAddress)},
                       vornale::debugger::MemoryKind::Data, std::nullopt};
  };
  EvalContextDWARF<int, std::string> context{
      [](const int& r) -> std::expected<V, std::string> {
        if (r == 63)
          return std::unexpected("not saved");
        return vornale::debugger::expression::IntegralValue<int, std::string>{r, "int", r * -4096};
      },
      [](const FullAddress& a, std::int64_t count) -> std::expected<std::int64_t, std::string> {
        if (count < 1 || count > 8)
          return std::unexpected("bad size");
        return static_cast<std::int64_t>(a._address._unAddress * 0x9e3779b97f4a7c15ULL);
      },
      [](const Nested&) -> std::expected<std::optional<RowCFI<int, V>>, std::string> {
        return RowCFI<int, V>{}.cfa(CFA_RegDisp<int>{1, 16});
      },
      "generic",
      [] {
        DIE_SubProgram<RefDIE> f;
        f._sub_program_framebase =
            DwarfExpr(std::vector<DW_OP<RefDIE>>{op<RefDIE>(OpKind::DW_OP_call_frame_cfa)});
        return std::optional(XDIE<RefDIE>(f));
      },
      [](const std::string&, std::int64_t n) { return n; },
      [](const RefDIE& ref) -> std::optional<std::string> {
        if (ref.refNode % 2 == 0)
          return std::nullopt;
        return "base " + std::to_string(ref.refNode);
      }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const auto endian = (data[0] & 1) != 0 ? vornale::translator::clang::Endian::BigEndian
                                         : vornale::translator::clang::Endian::LittleEndian;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto decoded = readDwarfExpr(endian, vornale::common::BitSize{32}, 4, bytes);
  if (!decoded)
    return 0;
  const auto expression =
      mapRefs([](std::uint64_t r) { return RefDIE{static_cast<std::int64_t>(r)}; }, *decoded);
  static const Frame frame;
  const auto result = evaluate<int, std::string>(frame.registerOf, frame.machineAddress,
                                                 frame.context, {}, expression);
  if (!result)
    check(!result.error().empty());
  return 0;
}
