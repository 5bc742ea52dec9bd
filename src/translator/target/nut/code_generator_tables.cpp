// The mnemonic tables of the two mnemonic sets and the peripheral mnemonics
// that both share.

#include "translator/target/nut/code_generator.hpp"

#include "common/unicode.hpp"

#include <string>

namespace vornale::translator::target::nut {

namespace as = translator::assembler;
using expr::Expr;
using enum Reg;

namespace {

using Label = std::optional<common::Symbol>;
using Operands = std::vector<as::Operand>;

// The entries are built of plain function objects, each layer calling the
// next directly; an entry becomes a NutEntry only when it is added to the
// table, so that a line's call goes through one function wrapper.

auto none(AsmInstrNut instr) {
  // The closure keeps the finished instruction and passes it on for every line, so one entry
  // serves any number of lines. Because the parameter is AsmInstrNut and not a template type,
  // callers can write none(NOP{}) and the conversion happens at that call.
  return [instr](Label label, const Operands& ops, NutState&& st) {
    return as::asm0(instr, std::move(label), ops, std::move(st));
  };
}

// Entry for an instruction with a field operand. make receives the Field that fieldOperand reads,
// and Field_W is handed along as the value for a line that names no field.
template <typename Make> auto withField(Make make, const OperandModule& module) {
  // The module is copied into the closure because the finished table outlives the call that builds
  // it, while fieldOperand needs the module later, when a line is assembled. A captured reference
  // would dangle by then.
  return [make = std::move(make), module](Label label, const Operands& ops, NutState&& st) {
    return as::asm0opt1(
        make, [&](const as::Operand& o) { return fieldOperand(module, o); }, Field::Field_W,
        std::move(label), ops, std::move(st));
  };
}

// Entry for an instruction with exactly one operand. conversion turns the operand into a value or
// an error, and make builds the instruction from that value; callers choose the operand form by
// the conversion they pass.
template <typename Make, typename Conversion> auto withExpr(Make make, Conversion conversion) {
  return [make = std::move(make),
          conversion = std::move(conversion)](Label label, const Operands& ops, NutState&& st) {
    return as::asm1(make, conversion, std::move(label), ops, std::move(st));
  };
}

// The entry, and on success the node attribute.
template <typename Entry> auto marked(IAttr attr, Entry entry) {
  // The wrapped entry is stored by its own closure type, so layers such as marked over withExpr
  // nest without a NutEntry in between.
  return [attr, entry = std::move(entry)](Label label, const Operands& ops, NutState&& st) {
    return as::applyAttr(attr, entry, std::move(label), ops, std::move(st));
  };
}

// The entry, and on success the armed instruction-sequence check.
template <typename Entry> auto sequenceChecked(Entry entry) {
  return [entry = std::move(entry)](Label label, const Operands& ops, NutState&& st) {
    // The wrapped entry runs first, since the state it returns is the one that must carry the
    // check. The label and the state are moved into it and are not to be used afterwards.
    NutEntryOutcome out = entry(std::move(label), ops, std::move(st));
    // A failed line has no state to arm, so the check is set only on success. The assignment
    // replaces whatever check the returned state held: of two arithmetic lines in a row, the
    // second arms a new one.
    if (out)
      out->state.instructionSequence = arithmeticSequenceCheck();
    return out;
  };
}

// One keyword operand, compared in lower case.
NutEntry keyword(std::vector<std::pair<std::string, AsmInstrNut>> choices, std::string expecting) {
  // The choices and the message live in the closure, as the entry is called long after the braces
  // that listed them are gone.
  return [choices = std::move(choices), expecting = std::move(expecting)](
             Label label, const Operands& ops, NutState&& st) -> NutEntryOutcome {
    const auto pick = [&](const as::Operand& o) -> as::OperandResult<AsmInstrNut> {
      const as::OperandResult<std::string> text = as::unop(o);
      if (!text)
        return std::unexpected(text.error());
      // Only the operand is lowered, not the words of the choices. A choice must therefore be
      // listed in lower case: "ST" on the line finds "st", but a choice written "ST" would never
      // match.
      const std::string lower = common::toLowerText(*text);
      for (const auto& [word, instr] : choices)
        if (word == lower)
          return instr;
      return std::unexpected(expecting);
    };
    // pick already yields the complete instruction, so the make step just passes it through.
    return as::asm1([](AsmInstrNut i) { return i; }, pick, std::move(label), ops, std::move(st));
  };
}

// Gives a fixed number the same Expr form as a parsed operand, so that a name with a built-in
// number and a name with an operand can build the same instruction type, for example CLRF<Expr>.
Expr number(std::int64_t n) { return expr::Value{n}; }

// The status-bit entry "sN=" with the operand 0 or 1.
NutEntry flagValue(std::int64_t bit) {
  return [bit](Label label, const Operands& ops, NutState&& st) -> NutEntryOutcome {
    // The operand selects the instruction, not just a value in it: with bit 3, "0" gives CLRF of 3
    // and "1" gives SETF of 3. The text is compared exactly, so "01" or a symbol is refused even
    // if it would evaluate to 0 or 1.
    const auto value = [&](const as::Operand& o) -> as::OperandResult<AsmInstrNut> {
      const as::OperandResult<std::string> text = as::unop(o);
      if (!text)
        return std::unexpected(text.error());
      if (*text == "0")
        return AsmInstrNut(CLRF<Expr>{number(bit)});
      if (*text == "1")
        return AsmInstrNut(SETF<Expr>{number(bit)});
      return std::unexpected<std::string>("expecting 0 or 1");
    };
    return as::asm1([](AsmInstrNut i) { return i; }, value, std::move(label), ops, std::move(st));
  };
}

// Collects the table while mnemonicTable runs. parsers and module are references and hold only for
// that call, so whatever goes into an entry must copy what it needs from them. The list keeps the
// order in which entries are added.
struct Builder {
  const NutOperandParsers& parsers;
  const OperandModule& module;
  NutTableList list;

  void add(const std::string& name, NutEntry entry) { list.emplace_back(name, std::move(entry)); }
  // The entry is taken by const reference because each name needs a copy of its own, which add
  // then moves into the list.
  void addAll(std::initializer_list<const char*> names, const NutEntry& entry) {
    for (const char* name : names)
      add(name, entry);
  }

  auto plain() const {
    // p is a copy of the parsers, not a reference, because the conversion ends up in an entry that
    // outlives the builder. The same holds for the three conversions below.
    return [p = parsers](const as::Operand& o) { return p.operands.opexpr(o); };
  }
  auto nibble() const {
    return
        [p = parsers](const as::Operand& o) { return p.operands.opexprExt(p.nibbleOperators, o); };
  }
  auto data() const {
    return [p = parsers](const as::Operand& o) { return p.operands.opexprExt(p.dataOperators, o); };
  }
  auto ss0() const {
    return [p = parsers](const as::Operand& o) { return ss0Register(p, o); };
  }

  // make may return a bare instruction such as CLR or SWAP. The wrapper converts it to
  // AsmInstrNut, so the makers need not name that type.
  template <typename Make> auto field(Make make) const {
    return withField([make](Field f) { return AsmInstrNut(make(f)); }, module);
  }
  template <typename I, typename Conversion> auto unary(Conversion conversion) const {
    return withExpr([](Expr x) { return AsmInstrNut(I{x}); }, std::move(conversion));
  }
  // Entry for a jump, call or long jump. onCarry becomes part of the instruction, while attr only
  // marks the node; the two are separate because the same instruction can be written as a
  // conditional or as an unconditional transfer.
  template <typename T> auto transfer(bool onCarry, IAttr attr) const {
    return marked(attr, withExpr(
                            [onCarry](Expr x) {
                              return AsmInstrNut(T{onCarry, x});
                            },
                            plain()));
  }
  // The first member stays empty here; the line supplies only the expression.
  auto selp() const {
    return withExpr(
        [](Expr x) {
          return AsmInstrNut(SELP<Expr, Expr, as::Directive>{std::nullopt, x});
        },
        plain());
  }
};

// Binds the register so that field gets a maker that needs just the field: reg(Reg_A, clr, b) with
// field f builds CLR{Reg_A, f}.
auto reg(Reg r, auto make, const Builder& b) {
  return b.field([r, make](Field f) { return make(r, f); });
}

// These are objects because a type such as CLR cannot itself be passed as the make argument of reg
// or checkedReg.
constexpr auto clr = [](Reg r, Field f) { return CLR{r, f}; };
constexpr auto inc = [](Reg r, Field f) { return INC{r, f}; };
constexpr auto dec = [](Reg r, Field f) { return DEC{r, f}; };
constexpr auto lsr = [](Reg r, Field f) { return LSR{r, f}; };
constexpr auto ifne0 = [](Reg r, Field f) { return IFNE0{r, f}; };

// The registers go into the instruction in the order given. For MOVE that is source, then
// destination, the reverse of the mnemonic: "b=a" is pair<MOVE>(Reg_A, Reg_B). For IFLT it is the
// order of the comparison.
template <typename Pair> auto pair(Reg a, Reg b, const Builder& builder) {
  return builder.field([a, b](Field f) { return Pair{a, b, f}; });
}
// The order is destination, left operand, right operand, which matters for SUB: "c=a-c" is
// SUB{Reg_C, Reg_A, Reg_C, f}. Going through sequenceChecked arms the look-ahead for a following
// OR or AND.
template <typename Arith> auto arith(Reg d, Reg l, Reg r, const Builder& builder) {
  return sequenceChecked(builder.field([d, l, r](Field f) { return Arith{d, l, r, f}; }));
}
// The one-register counterpart of arith, used for increment and decrement. Clears, shifts and
// tests use reg directly and arm no check.
auto checkedReg(Reg r, auto make, const Builder& b) { return sequenceChecked(reg(r, make, b)); }

// The field is part of the mnemonic here, so these entries go through none and read no field
// operand. As in pair, the source register comes first.
auto fixedMove(Reg a, Reg b, Field f) { return none(MOVE{a, b, f}); }
auto fixedSwap(Reg a, Reg b, Field f) { return none(SWAP{a, b, f}); }

// The register, status, pointer, jump and register-number instructions of
// the HP mnemonic set.
void hpSet(Builder& b) {
  using enum Field;
  b.add("a=0", reg(Reg_A, clr, b));
  b.add("b=0", reg(Reg_B, clr, b));
  b.add("c=0", reg(Reg_C, clr, b));
  b.addAll({"abex", "baex"}, pair<SWAP>(Reg_A, Reg_B, b));
  b.add("b=a", pair<MOVE>(Reg_A, Reg_B, b));
  b.addAll({"acex", "caex"}, pair<SWAP>(Reg_A, Reg_C, b));
  b.add("c=b", pair<MOVE>(Reg_B, Reg_C, b));
  b.addAll({"bcex", "cbex"}, pair<SWAP>(Reg_B, Reg_C, b));
  b.add("a=c", pair<MOVE>(Reg_C, Reg_A, b));
  b.add("a=a+b", arith<ADD>(Reg_A, Reg_A, Reg_B, b));
  b.add("a=a+c", arith<ADD>(Reg_A, Reg_A, Reg_C, b));
  b.add("a=a+1", checkedReg(Reg_A, inc, b));
  b.add("a=a-b", arith<SUB>(Reg_A, Reg_A, Reg_B, b));
  b.add("a=a-1", checkedReg(Reg_A, dec, b));
  b.add("a=a-c", arith<SUB>(Reg_A, Reg_A, Reg_C, b));
  b.add("c=c+c", arith<ADD>(Reg_C, Reg_C, Reg_C, b));
  // Both spellings build the same ADD, with A on the left.
  b.addAll({"c=a+c", "c=c+a"}, arith<ADD>(Reg_C, Reg_A, Reg_C, b));
  b.add("c=c+1", checkedReg(Reg_C, inc, b));
  b.add("c=a-c", arith<SUB>(Reg_C, Reg_A, Reg_C, b));
  b.add("c=c-1", checkedReg(Reg_C, dec, b));
  // Negation and complement count as arithmetic too, so they need the sequence check around the
  // field entry just as arith has it.
  b.add("c=-c", sequenceChecked(b.field([](Field f) { return NEG{Reg_C, f}; })));
  b.add("c=-c-1", sequenceChecked(b.field([](Field f) { return COMPLEMENT{Reg_C, f}; })));
  b.addAll({"?b#0", "b#0?"}, reg(Reg_B, ifne0, b));
  b.addAll({"?c#0", "c#0?"}, reg(Reg_C, ifne0, b));
  b.addAll({"?a<c", "a<c?"}, pair<IFLT>(Reg_A, Reg_C, b));
  b.addAll({"?a<b", "a<b?"}, pair<IFLT>(Reg_A, Reg_B, b));
  b.addAll({"?a#0", "a#0?"}, reg(Reg_A, ifne0, b));
  b.addAll({"?a#c", "a#c?"}, pair<IFNE>(Reg_A, Reg_C, b));
  b.add("asr", reg(Reg_A, lsr, b));
  b.add("bsr", reg(Reg_B, lsr, b));
  b.add("csr", reg(Reg_C, lsr, b));
  b.add("asl", b.field([](Field f) { return LSL{Reg_A, f}; }));

  b.add("m=c", fixedMove(Reg_C, Reg_M, Field_W));
  b.add("c=m", fixedMove(Reg_M, Reg_C, Field_W));
  b.addAll({"cmex", "mcex"}, fixedSwap(Reg_C, Reg_M, Field_W));
  b.add("n=c", fixedMove(Reg_C, Reg_N, Field_W));
  b.add("c=n", fixedMove(Reg_N, Reg_C, Field_W));
  b.addAll({"cnex", "ncex"}, fixedSwap(Reg_C, Reg_N, Field_W));
  // G is moved and exchanged under Field_PT2, unlike M and N with Field_W. The status moves below
  // carry Field_NIL.
  b.add("g=c", fixedMove(Reg_C, Reg_G, Field_PT2));
  b.add("c=g", fixedMove(Reg_G, Reg_C, Field_PT2));
  b.add("cgex", fixedSwap(Reg_C, Reg_G, Field_PT2));
  b.add("st=c", fixedMove(Reg_C, Reg_ST, Field_NIL));
  b.add("c=st", fixedMove(Reg_ST, Reg_C, Field_NIL));
  b.add("cstex", fixedSwap(Reg_C, Reg_ST, Field_NIL));
  b.add("f=sb", fixedMove(Reg_ST, Reg_T, Field_NIL));
  b.add("sb=f", fixedMove(Reg_T, Reg_ST, Field_NIL));
  b.add("fexsb", fixedSwap(Reg_ST, Reg_T, Field_NIL));

  // In this set "st=0" takes the number of one status bit. The JDA set gives the same spelling to
  // CLRST, which takes no operand, so source lines cannot be carried over unchanged.
  b.add("st=0", b.unary<CLRF<Expr>>(b.plain()));
  b.add("st=1", b.unary<SETF<Expr>>(b.plain()));
  b.addAll({"?st=1", "st=1?"}, b.unary<FSET<Expr>>(b.plain()));
  // Spells the number into the mnemonic. For n = 3 this adds "s3=0", "s3=1", "s3=", "?s3=1",
  // "?f3=1" and "f3=1?". The names stop at 13; there is no "s14=0".
  for (std::int64_t n = 0; n <= 13; ++n) {
    const std::string s = "s" + std::to_string(n);
    const std::string f = "f" + std::to_string(n);
    b.add(s + "=0", none(CLRF<Expr>{number(n)}));
    b.add(s + "=1", none(SETF<Expr>{number(n)}));
    // Serves a line where the value is separate from the mnemonic, as in "s3= 1"; it builds the
    // same instruction as "s3=1".
    b.add(s + "=", flagValue(n));
    b.add("?" + s + "=1", none(FSET<Expr>{number(n)}));
    b.add("?" + f + "=1", none(PFLG<Expr>{number(n)}));
    b.add(f + "=1?", none(PFLG<Expr>{number(n)}));
  }
  b.add("pt=", b.unary<PT<Expr>>(b.plain()));
  b.addAll({"?pt=", "pt=?"}, b.unary<PTEQ<Expr>>(b.plain()));
  b.addAll({"?flg=1", "flg=1?"}, b.unary<PFLG<Expr>>(b.plain()));
  // The operand is a digit, so it is read with nibble and may use ".nib0" to ".nib3" to pick one
  // out of a larger value.
  b.add("lc", b.unary<LC<Expr>>(b.nibble()));
  b.add("clrst", none(CLRST{}));
  // The two-word spelling of "clrst". The keyword entries below do the same for "sel", "dec",
  // "inc", "rst" and "chk".
  b.add("clr", keyword({{"st", CLRST{}}}, "expecting: st"));

  b.add("selp", none(SLCTP{}));
  b.add("selq", none(SLCTQ{}));
  b.add("sel", keyword({{"p", SLCTP{}}, {"q", SLCTQ{}}}, "expecting pointer: p or q"));
  b.addAll({"?p=q", "p=q?"}, none(PQEQ{}));
  b.add("decpt", none(DECPT{}));
  b.add("dec", keyword({{"pt", DECPT{}}}, "expecting: pt"));
  b.add("incpt", none(INCPT{}));
  b.add("inc", keyword({{"pt", INCPT{}}}, "expecting: pt"));
  b.add("spopnd", none(SPOPND{}));
  b.addAll({"lld", "?lld", "lld?"}, none(LLD{}));
  b.add("stk=c", none(PUSH{}));
  b.add("clrabc", none(CLRABC{}));
  b.add("c=stk", none(POP{}));
  b.add("gotoc", none(GOTOC{}));
  b.add("c=keys", none(CKEY{}));
  b.add("gokeys", none(GOTOKEY{}));
  b.add("dadd=c", none(RAMSLCT{}));
  b.add("disoff", none(DISOFF{}));
  b.add("data=c", none(WRITEDATA{}));
  b.add("c=data", none(READDATA{}));
  b.add("distog", none(DISTOG{}));
  b.add("cxisa", none(CXISA{}));
  // OR and AND are what the armed check looks for: "c=c+1" directly followed by "c=cora" draws the
  // warning. They arm nothing themselves.
  b.addAll({"c=cora", "c=c|a"}, none(OR{}));
  b.addAll({"c=c&a", "c=c.a"}, none(AND{}));
  b.add("rstkb", none(RSTKB{}));
  b.add("rst", keyword({{"kb", RSTKB{}}}, "expecting: kb"));
  b.add("chkkb", none(CHKKB{}));
  b.add("chk", keyword({{"kb", CHKKB{}}}, "expecting: kb"));
  b.add("pfad=c", none(PRPHSLCT{}));

  using enum IAttr;
  // "gonc" and "goto" build the same GO{false, x} and differ only in the attribute. Swapping the
  // attributes would leave the instruction as it is but change how the node is marked.
  b.add("gonc", b.transfer<GO<Expr>>(false, IA_Cond));
  b.add("goto", b.transfer<GO<Expr>>(false, IA_Uncond));
  b.add("goc", b.transfer<GO<Expr>>(true, IA_Cond));
  // The same split as for GO: "gosub" and "gsubnc" share GOSUB{false, x}, and "golong" and "golnc"
  // share GOLONG{false, x}. With onCarry true there is only the conditional form.
  b.add("gosub", b.transfer<GOSUB<Expr>>(false, IA_Uncond));
  b.addAll({"gsubnc", "gsblng"}, b.transfer<GOSUB<Expr>>(false, IA_Cond));
  b.add("gsubc", b.transfer<GOSUB<Expr>>(true, IA_Cond));
  b.add("golong", b.transfer<GOLONG<Expr>>(false, IA_Uncond));
  b.add("golnc", b.transfer<GOLONG<Expr>>(false, IA_Cond));
  b.add("golc", b.transfer<GOLONG<Expr>>(true, IA_Cond));
  b.addAll({"gsbp", "gsb41c"}, marked(IA_Uncond, b.unary<RXQ<Expr>>(b.plain())));
  b.addAll({"golp", "gol41c"}, marked(IA_Uncond, b.unary<RGO<Expr>>(b.plain())));
  b.add("rtnnc", marked(IA_Cond, none(RTNC{false})));
  b.add("rtnc", marked(IA_Cond, none(RTNC{true})));

  // Register operands are read by ss0Register and not by the plain expression parser.
  b.add("c=regn", b.unary<READ<Expr>>(b.ss0()));
  b.add("regn=c", b.unary<WRITE<Expr>>(b.ss0()));
  // This is the JDA set's "selp". It needs another name here because "selp" already selects
  // pointer P in this set.
  b.add("selpf", b.selp());
}

// The same instructions in the JDA mnemonic set.
void jdaSet(Builder& b) {
  using enum Field;
  b.add("a=0", reg(Reg_A, clr, b));
  b.add("b=0", reg(Reg_B, clr, b));
  b.add("c=0", reg(Reg_C, clr, b));
  b.add("a<>b", pair<SWAP>(Reg_A, Reg_B, b));
  b.add("b=a", pair<MOVE>(Reg_A, Reg_B, b));
  b.add("a<>c", pair<SWAP>(Reg_A, Reg_C, b));
  b.add("c=b", pair<MOVE>(Reg_B, Reg_C, b));
  // The registers stand in the other order than under "bcex" in the HP set, so SWAP instructions
  // with either order of this pair can result from the tables.
  b.add("c<>b", pair<SWAP>(Reg_C, Reg_B, b));
  b.add("a=c", pair<MOVE>(Reg_C, Reg_A, b));
  b.add("a=a+b", arith<ADD>(Reg_A, Reg_A, Reg_B, b));
  b.add("a=a+c", arith<ADD>(Reg_A, Reg_A, Reg_C, b));
  b.add("a=a+1", checkedReg(Reg_A, inc, b));
  b.add("a=a-b", arith<SUB>(Reg_A, Reg_A, Reg_B, b));
  b.add("a=a-1", checkedReg(Reg_A, dec, b));
  b.add("a=a-c", arith<SUB>(Reg_A, Reg_A, Reg_C, b));
  b.add("c=c+c", arith<ADD>(Reg_C, Reg_C, Reg_C, b));
  b.addAll({"c=a+c", "c=c+a"}, arith<ADD>(Reg_C, Reg_A, Reg_C, b));
  b.add("c=c+1", checkedReg(Reg_C, inc, b));
  b.add("c=a-c", arith<SUB>(Reg_C, Reg_A, Reg_C, b));
  b.add("c=c-1", checkedReg(Reg_C, dec, b));
  // The same NEG as "c=-c" of the HP set, again with the sequence check.
  b.add("c=0-c", sequenceChecked(b.field([](Field f) { return NEG{Reg_C, f}; })));
  b.add("c=-c-1", sequenceChecked(b.field([](Field f) { return COMPLEMENT{Reg_C, f}; })));
  b.add("?b#0", reg(Reg_B, ifne0, b));
  b.add("?c#0", reg(Reg_C, ifne0, b));
  b.add("?a<c", pair<IFLT>(Reg_A, Reg_C, b));
  b.add("?a<b", pair<IFLT>(Reg_A, Reg_B, b));
  b.add("?a#0", reg(Reg_A, ifne0, b));
  b.add("?a#c", pair<IFNE>(Reg_A, Reg_C, b));
  b.add("rshfa", reg(Reg_A, lsr, b));
  b.add("rshfb", reg(Reg_B, lsr, b));
  b.add("rshfc", reg(Reg_C, lsr, b));
  b.add("lshfa", b.field([](Field f) { return LSL{Reg_A, f}; }));

  b.add("m=c", fixedMove(Reg_C, Reg_M, Field_W));
  b.add("c=m", fixedMove(Reg_M, Reg_C, Field_W));
  b.add("c<>m", fixedSwap(Reg_C, Reg_M, Field_W));
  b.add("n=c", fixedMove(Reg_C, Reg_N, Field_W));
  b.add("c=n", fixedMove(Reg_N, Reg_C, Field_W));
  b.add("c<>n", fixedSwap(Reg_C, Reg_N, Field_W));
  b.add("g=c", fixedMove(Reg_C, Reg_G, Field_PT2));
  b.add("c=g", fixedMove(Reg_G, Reg_C, Field_PT2));
  b.add("c<>g", fixedSwap(Reg_C, Reg_G, Field_PT2));
  b.add("st=c", fixedMove(Reg_C, Reg_ST, Field_NIL));
  b.add("c=st", fixedMove(Reg_ST, Reg_C, Field_NIL));
  b.add("c<>st", fixedSwap(Reg_C, Reg_ST, Field_NIL));
  b.add("t=st", fixedMove(Reg_ST, Reg_T, Field_NIL));
  b.add("st=t", fixedMove(Reg_T, Reg_ST, Field_NIL));
  b.add("st<>t", fixedSwap(Reg_ST, Reg_T, Field_NIL));

  b.add("clrf", b.unary<CLRF<Expr>>(b.plain()));
  b.add("setf", b.unary<SETF<Expr>>(b.plain()));
  b.add("?fset", b.unary<FSET<Expr>>(b.plain()));
  b.add("r=", b.unary<PT<Expr>>(b.plain()));
  b.add("?r=", b.unary<PTEQ<Expr>>(b.plain()));
  b.add("?fi", b.unary<PFLG<Expr>>(b.plain()));
  b.add("ld@r", b.unary<LC<Expr>>(b.nibble()));
  // Takes no operand and clears through CLRST; a single status bit is cleared with "clrf" in this
  // set.
  b.add("st=0", none(CLRST{}));

  b.add("slctp", none(SLCTP{}));
  b.add("slctq", none(SLCTQ{}));
  b.add("?p=q", none(PQEQ{}));
  b.add("r=r-1", none(DECPT{}));
  b.add("r=r+1", none(INCPT{}));
  b.add("xq>go", none(SPOPND{}));
  b.add("?lowbat", none(LLD{}));
  b.add("pushadr", none(PUSH{}));
  b.add("a=b=c=0", none(CLRABC{}));
  b.add("popadr", none(POP{}));
  b.add("gotoadr", none(GOTOC{}));
  b.add("c=key", none(CKEY{}));
  b.add("gtokey", none(GOTOKEY{}));
  b.add("ramslct", none(RAMSLCT{}));
  b.add("dspoff", none(DISOFF{}));
  b.add("writedata", none(WRITEDATA{}));
  b.add("readdata", none(READDATA{}));
  b.add("dsptog", none(DISTOG{}));
  b.add("fetch", none(CXISA{}));
  b.addAll({"c=c|a", "c=cora"}, none(OR{}));
  b.addAll({"c=c&a", "c=canda"}, none(AND{}));
  b.add("clrkey", none(RSTKB{}));
  b.add("?key", none(CHKKB{}));
  b.add("prphslct", none(PRPHSLCT{}));

  using enum IAttr;
  b.add("jnc", b.transfer<GO<Expr>>(false, IA_Cond));
  b.add("jc", b.transfer<GO<Expr>>(true, IA_Cond));
  // The no-carry call and the no-carry long jump are marked unconditional, like "gosub" and
  // "golong" of the HP set, while "jnc" above is marked conditional. This set has no second
  // spelling that would give them the other attribute.
  b.add("?ncxq", b.transfer<GOSUB<Expr>>(false, IA_Uncond));
  b.add("?cxq", b.transfer<GOSUB<Expr>>(true, IA_Cond));
  b.add("?ncgo", b.transfer<GOLONG<Expr>>(false, IA_Uncond));
  b.add("?cgo", b.transfer<GOLONG<Expr>>(true, IA_Cond));
  b.add("?ncrtn", marked(IA_Cond, none(RTNC{false})));
  b.add("?crtn", marked(IA_Cond, none(RTNC{true})));

  b.add("read", b.unary<READ<Expr>>(b.ss0()));
  b.add("writ", b.unary<WRITE<Expr>>(b.ss0()));
  // Takes an expression operand, unlike "selp" of the HP set. Pointer P is selected with "slctp"
  // here.
  b.add("selp", b.selp());
}

// Spelled alike and meaning the same in both sets.
void commonEntries(Builder& b) {
  b.add("nop", none(NOP{}));
  b.add("a=b", pair<MOVE>(Reg_B, Reg_A, b));
  b.add("b=c", pair<MOVE>(Reg_C, Reg_B, b));
  b.add("c=a", pair<MOVE>(Reg_A, Reg_C, b));
  // The operand goes through data, so it accepts ".low10", ".high8" and the other data operators.
  b.add("ldi", b.unary<LDI<Expr>>(b.data()));
  b.add("rcr", b.unary<RCR<Expr>>(b.plain()));
  // One mnemonic with two shapes: no operand gives RTN, while "rtn c" and "rtn nc" give RTNC with
  // true and false. The operand count has to be tested first, because keyword handles only the
  // form with an operand.
  b.add("rtn", [](Label label, const Operands& ops, NutState&& st) -> NutEntryOutcome {
    if (ops.empty())
      return as::asm0(AsmInstrNut(RTN{}), std::move(label), ops, std::move(st));
    // The keyword entry is built for this line alone and called at once.
    return keyword({{"c", RTNC{true}}, {"nc", RTNC{false}}},
                   "expecting: c or nc")(std::move(label), ops, std::move(st));
  });
  b.add("wmldl", none(WMLDL{}));
  // Banks count from 1, giving "enrom1" to "enrom4"; the number in the name is the one stored in
  // the instruction.
  for (std::int64_t bank = 1; bank <= 4; ++bank)
    b.add("enrom" + std::to_string(bank), none(ENROM{bank}));
  b.add("sethex", none(SETHEX{true}));
  b.add("setdec", none(SETHEX{false}));
  b.add("powoff", none(POWOFF{}));
  b.add("rxq", marked(IAttr::IA_Uncond, b.unary<RXQ<Expr>>(b.plain())));
  b.add("rgo", marked(IAttr::IA_Uncond, b.unary<RGO<Expr>>(b.plain())));
  // conDirective returns its entry already paired with the name, so it goes into the list directly
  // and not through add.
  b.list.push_back(conDirective(b.parsers));
  b.add("romblk", none(ROMBLK{}));
  b.add("wptog", none(WPTOG{}));
  // The position of a name is its register number: "srlda" writes register 0 and "slsdb" register
  // 11. Reordering the array, or inserting a name, would silently change the instructions.
  const char* writes[] = {"srlda",  "srldb", "srldc", "srldab", "srlabc", "slldab",
                          "sllabc", "srsda", "srsdb", "srsdc",  "slsda",  "slsdb"};
  for (std::int64_t n = 0; n < 12; ++n)
    b.add(writes[n], none(WRITE<Expr>{number(n)}));
}

// The peripheral mnemonics after the twelve common register writes.
void peripheralEntries(Builder& b) {
  // The row index is the register number, and the names in a row are synonyms. Row 6 has no names
  // but must stay, or "stpint" and all rows after it would move down by one. Rows 12 to 15 also
  // hold the names that continue the twelve common writes, such as "srsdab" for 12.
  const std::vector<std::vector<const char*>> writes = {{"wrtime", "enwrit"},
                                                        {"wdtime", "stwrit"},
                                                        {"wralm", "enread"},
                                                        {"wrsts", "stread"},
                                                        {"wrscr"},
                                                        {"wsint", "crdwpf"},
                                                        {},
                                                        {"stpint", "crdohf"},
                                                        {"dswkup"},
                                                        {"enwkup", "crdinf"},
                                                        {"dsalm"},
                                                        {"enalm", "tstbuf"},
                                                        {"srsdab", "stopc", "trpcrd"},
                                                        {"slsdab", "startc", "tclcrd"},
                                                        {"srsabc", "pt=b"},
                                                        {"slsabc", "pt=a", "crdflg"}};
  for (std::size_t n = 0; n < writes.size(); ++n)
    for (const char* name : writes[n])
      b.add(name, none(WRITE<Expr>{number(static_cast<std::int64_t>(n))}));
  // Has no register number, so it stands outside the table and uses WRITEDATA.
  b.add("wrten", none(WRITEDATA{}));

  // Indexed by register number like the writes, but every row has a name.
  const std::vector<std::vector<const char*>> reads = {
      {"fllda", "rdtime"}, {"flldb", "rctime"}, {"flldc", "rdalm"},  {"flldab", "rdsts"},
      {"fllabc", "rdscr"}, {"readen", "rdint"}, {"flsdc"},           {"frsda"},
      {"frsdb"},           {"frsdc"},           {"flsda"},           {"flsdb"},
      {"frsdab"},          {"flsdab"},          {"rabcr", "frsabc"}, {"rabcl", "flsabc"}};
  // Row 0 is handled apart: "fllda" and "rdtime" become READDATA, not READ of 0. The loop after
  // this one therefore starts at 1, so that no name is added twice.
  for (const char* name : reads[0])
    b.add(name, none(READDATA{}));
  for (std::size_t n = 1; n < reads.size(); ++n)
    for (const char* name : reads[n])
      b.add(name, none(READ<Expr>{number(static_cast<std::int64_t>(n))}));

  // The flag numbers are written out because they have gaps: 3, 4 and 5 are not used, and the list
  // ends at 12.
  const std::vector<std::pair<std::int64_t, const char*>> flags = {
      {0, "pbsy"}, {1, "crdr"}, {2, "wndb"},  {6, "ifcr"},  {7, "srqr"},
      {8, "frav"}, {9, "frns"}, {10, "orav"}, {11, "fatl"}, {12, "alarm"}};
  // Each flag gets both positions of the question mark, so flag 0 is tested by "pbsy?" and by
  // "?pbsy".
  for (const auto& [n, name] : flags) {
    b.add(std::string(name) + "?", none(PFLG<Expr>{number(n)}));
    b.add("?" + std::string(name), none(PFLG<Expr>{number(n)}));
  }

  b.add("printc", none(PRINTC{}));
  b.add("rdptrn", none(RDPTRN{}));
  b.add("rdptrr", none(RDPTRR{}));
  b.add("rtncpu", none(RTNCPU{}));
  b.add("hpil=c", b.unary<HPIL_C<Expr>>(b.plain()));
  b.add("c=hpil", b.unary<C_HPIL<Expr>>(b.plain()));
  b.add("hpl=ch", b.unary<HPL_CH<Expr>>(b.plain()));
  b.add("ch=", b.unary<CH_<Expr>>(b.plain()));
  b.addAll({"?pfset", "pfset?"}, b.unary<PFSET<Expr>>(b.plain()));
}

} // namespace

// The sets only append, so the result is ordered: selected set, common entries, peripheral
// entries, directives. ".con" sits among the common ones.
NutTableList mnemonicTable(const NutOperandParsers& parsers, const OperandModule& module,
                           const std::function<bool(CPU)>& cpuIs) {
  // parsers and module are bound by reference, which is enough because the builder does not leave
  // this function; the entries carry their own copies.
  Builder b{parsers, module, {}};
  // Exactly one set is added. The two share spellings such as "a=0", "st=0" and "selp", partly
  // with different meanings, so adding both would put conflicting entries into one table.
  if (module.jda)
    jdaSet(b);
  else
    hpSet(b);
  commonEntries(b);
  peripheralEntries(b);
  // The temporary list lives until the loop ends, so its pairs can be moved out instead of copied.
  for (auto& directive : nutDirectives(parsers, cpuIs))
    b.list.push_back(std::move(directive));
  // The explicit move is needed: list is a member of a local object, and returning it by name
  // alone would copy the whole table.
  return std::move(b.list);
}

// mnemonicTable does not include this entry, so a caller that wants "wcmd" has to add this table
// itself.
NutTableList vuzeTable() { return {{"wcmd", none(WCMD{})}}; }

} // namespace vornale::translator::target::nut
