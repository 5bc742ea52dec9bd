// The decoder against the real assembler: a source with every instruction
// of a mnemonic set is assembled, the words of its code section are decoded
// item after item, and each item's disassembly must be the source line's
// instruction again. The sources use only forms that need no relocation.

#include "debugger/cpu/decode.hpp"

#include "common/util.hpp"
#include "debugger/nut/test_program.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/operand_module.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace tn = translator::target::nut;

// A source line (or lines, for a peripheral select and its word) and the
// disassembly it decodes to, when that is not the source itself.
struct Line {
  std::string source;
  std::string shown = {};
};

// Every instruction of the HP set once, the register instructions over
// every field, the jumps and calls with absolute targets. Left out are the
// forms whose operand must be relocatable (the relative jumps and calls and
// the function address table entries, which the decoder tests cover) and
// the alternative spellings and peripheral mnemonics, which disassemble in
// the canonical spelling.
const std::vector<Line> hpSource = {
    {"a=0 pt"},        {"b=0 x"},        {"c=0 wpt"},
    {"abex w"},        {"b=a pq"},       {"acex xs"},
    {"c=b m"},         {"bcex s"},       {"a=c w"},
    {"a=a+b x"},       {"a=a+c m"},      {"a=a+1 s"},
    {"a=a-b pt"},      {"a=a-1 xs"},     {"a=a-c w"},
    {"c=c+c x"},       {"c=a+c m"},      {"c=c+1 x"},
    {"c=a-c w"},       {"c=c-1 s"},      {"c=-c w"},
    {"c=-c-1 m"},      {"?b#0 x"},       {"?c#0 m"},
    {"?a<c w"},        {"?a<b s"},       {"?a#0 pt"},
    {"?a#c xs"},       {"asr w"},        {"bsr m"},
    {"csr x"},         {"asl s"},        {"m=c"},
    {"c=m"},           {"cmex"},         {"n=c"},
    {"c=n"},           {"cnex"},         {"g=c"},
    {"c=g"},           {"cgex"},         {"st=c"},
    {"c=st"},          {"cstex"},        {"f=sb"},
    {"sb=f"},          {"fexsb"},        {"s0=0"},
    {"s13=0"},         {"s7=1"},         {"?s5=1"},
    {"?f3=1"},         {"pt= 3"},        {"?pt= 10"},
    {"lc 7"},          {"clr st"},       {"sel p"},
    {"sel q"},         {"?p=q"},         {"dec pt"},
    {"inc pt"},        {"spopnd"},       {"?lld"},
    {"stk=c"},         {"clrabc"},       {"c=stk"},
    {"gotoc"},         {"c=keys"},       {"gokeys"},
    {"dadd=c"},        {"disoff"},       {"data=c"},
    {"c=data"},        {"distog"},       {"cxisa"},
    {"c=c|a"},         {"c=c&a"},        {"rst kb"},
    {"chk kb"},        {"pfad=c"},       {"gonc .+5"},
    {"goc .-3"},       {"gosub 0x1234"}, {"gsubc 0x0abc"},
    {"golong 0x3fff"}, {"golc 0x2345"},  {"rtn"},
    {"rtn c"},         {"rtn nc"},       {"c=regn 5"},
    {"regn=c 15"},     {"regn=c 0"},     {"selpf 9\n .con 0x3bb", "selpf 9"},
    {"nop"},           {"wmldl"},        {"enrom1"},
    {"enrom2"},        {"enrom3"},       {"enrom4"},
    {"sethex"},        {"setdec"},       {"powoff"},
    {"ldi 0x2ab"},     {"rcr 13"},       {".con 0x018"},
};

// The same for the JDA set. Two texts of the disassembly are not the
// source's: the exchange of B and C reads "b<>c", and the flag test shows
// the value "=1" the assembler's form leaves out.
const std::vector<Line> jdaSource = {
    {"a=0 @r"},
    {"b=0 s&x"},
    {"c=0 r<-"},
    {"a<>b all"},
    {"b=a p-q"},
    {"a<>c xs"},
    {"c=b m"},
    {"c<>b ms", "b<>c ms"},
    {"a=c all"},
    {"a=a+b s&x"},
    {"a=a+c m"},
    {"a=a+1 ms"},
    {"a=a-b @r"},
    {"a=a-1 xs"},
    {"a=a-c all"},
    {"c=c+c s&x"},
    {"c=a+c m"},
    {"c=c+1 s&x"},
    {"c=a-c all"},
    {"c=c-1 ms"},
    {"c=0-c all"},
    {"c=-c-1 m"},
    {"?b#0 s&x"},
    {"?c#0 m"},
    {"?a<c all"},
    {"?a<b ms"},
    {"?a#0 @r"},
    {"?a#c xs"},
    {"rshfa all"},
    {"rshfb m"},
    {"rshfc s&x"},
    {"lshfa ms"},
    {"m=c"},
    {"c=m"},
    {"c<>m"},
    {"n=c"},
    {"c=n"},
    {"c<>n"},
    {"g=c"},
    {"c=g"},
    {"c<>g"},
    {"st=c"},
    {"c=st"},
    {"c<>st"},
    {"t=st"},
    {"st=t"},
    {"st<>t"},
    {"clrf 3"},
    {"setf 13"},
    {"?fset 5"},
    {"?fi 3", "?fi3=1"},
    {"r= 3"},
    {"?r= 10"},
    {"ld@r 7"},
    {"st=0"},
    {"slctp"},
    {"slctq"},
    {"?p=q"},
    {"r=r-1"},
    {"r=r+1"},
    {"xq>go"},
    {"?lowbat"},
    {"pushadr"},
    {"a=b=c=0"},
    {"popadr"},
    {"gotoadr"},
    {"c=key"},
    {"gtokey"},
    {"ramslct"},
    {"dspoff"},
    {"writedata"},
    {"readdata"},
    {"dsptog"},
    {"fetch"},
    {"c=c|a"},
    {"c=c&a"},
    {"clrkey"},
    {"?key"},
    {"prphslct"},
    {"jnc .+5"},
    {"jc .-3"},
    {"?ncxq 0x1234"},
    {"?cxq 0x0abc"},
    {"?ncgo 0x3fff"},
    {"?cgo 0x2345"},
    {"rtn"},
    {"?ncrtn"},
    {"?crtn"},
    {"read 5"},
    {"writ 15"},
    {"writ 0"},
    {"selp 9\n .con 0x3bb", "selp 9"},
    {"nop"},
    {"wmldl"},
    {"enrom1"},
    {"enrom4"},
    {"sethex"},
    {"setdec"},
    {"powoff"},
    {"ldi 0x2ab"},
    {"rcr 13"},
    {".con 0x018"},
};

std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n')
      out += c;
  return out;
}

// Short jumps relative to the instruction, long targets in four digits,
// constants in three, every other value in decimal.
std::string displacement(std::uint16_t d) {
  const auto signedDisplacement = static_cast<std::int16_t>(d);
  return signedDisplacement < 0 ? ".-" + std::to_string(-signedDisplacement)
                                : ".+" + std::to_string(signedDisplacement);
}

std::string rendered(const tn::OperandModule& module, const DecodedInstr& item) {
  const tn::NutDisasmContext<std::uint16_t> context{
      displacement, [](std::uint16_t v) { return "0x" + common::hex4(v); },
      [](std::uint16_t v) { return "0x" + common::hex3(v); }, module};
  const tn::DisasmLine line =
      tn::disassemble([](std::uint16_t v) { return std::to_string(v); }, context, item).front();
  std::string text = line.text;
  if (line.operands)
    for (std::size_t i = 0; i < line.operands->size(); ++i)
      text += (i == 0 ? " " : ",") + (*line.operands)[i];
  return text;
}

void roundTrip(const std::vector<Line>& lines, const tn::NutOptions& options) {
  std::string source = "        .section code\n";
  for (const Line& line : lines)
    source += "        " + line.source + "\n";
  const auto assembled = testing::assembledCode(source, options);
  ASSERT_TRUE(assembled.has_value()) << assembled.error() << "\n" << source;
  const std::vector<simulator::RomWord>& words = *assembled;
  const auto fetch = [&](std::uint16_t at) -> std::uint16_t {
    return at < words.size() ? words[at] : std::uint16_t{0};
  };
  const tn::OperandModule module = tn::getOperandModule(options);
  std::uint16_t at = 0;
  for (const Line& line : lines) {
    ASSERT_LT(at, words.size()) << line.source;
    const DecodeResult r = decode(fetch, at);
    EXPECT_EQ(withoutBlanks(rendered(module, r.item)),
              withoutBlanks(line.shown.empty() ? line.source : line.shown))
        << "at " << at << ": " << line.source;
    at = static_cast<std::uint16_t>(at + r.count);
  }
  EXPECT_EQ(at, words.size());
}

TEST(DecodeRoundTrip, EveryHPInstructionDisassemblesAsItsSource) {
  roundTrip(hpSource, tn::defaultOptionsNut());
}

TEST(DecodeRoundTrip, EveryJDAInstructionDisassemblesAsItsSource) {
  tn::NutOptions options = tn::defaultOptionsNut();
  options._optJDA = true;
  roundTrip(jdaSource, options);
}

} // namespace
} // namespace vornale::debugger::target::nut
