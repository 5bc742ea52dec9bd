// The module form of an RPN program: the RPN section with its COPY header
// and one word per program byte, the FAT section, and the step walk that
// collects the global labels and the calls of the module's own functions.

#include "translator/target/nut/rpn/code_generation.hpp"

#include "common/exception.hpp"
#include "common/utf8.hpp"
#include "object/expr/reduce.hpp"
#include "object/expr/utilities.hpp"
#include "object/symbol.hpp"
#include "translator/assembler/symbol_rules.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/relocation.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"
#include "translator/target/nut/target_functions.hpp"

#include <algorithm>
#include <memory>

namespace vornale::translator::target::nut::rpn {

namespace a = translator::assembler;

namespace {

// Both ids are also the index of their section in the result and the id of its one fragment, so a
// change here has to go together with the push order in codeGenerate and with location.
constexpr std::int64_t fatSectionId = 0;
constexpr std::int64_t rpnSectionId = 1;
// The last word of a chained END in a module program.
constexpr std::int64_t endWord = 0x22F;
// Bit 8 marks the first byte of a step in module form.
constexpr std::int64_t firstByteMarker = 0x100;

RpnNode emptyContextNode(RpnInstr step) {
  return a::INode<RpnInstr>{std::move(step), a::emptyRpnContext()};
}

// Each integer becomes a constant expression, so the words need no further resolving; source is
// the node the words are attributed to.
RpnOpCode wordsOf(const std::vector<std::int64_t>& values, RpnNode source) {
  std::vector<expr::Expr> words;
  words.reserve(values.size());
  for (const std::int64_t v : values)
    words.push_back(expr::Value{v});
  return a::OpWords<RpnInstr>{std::move(words), std::move(source)};
}

// The SECTION directive travels as an RPN step by way of RpnMCODE, because the node type here
// carries RpnInstr. It stands at address 0 and is not counted in the section's size: a FAT section
// with this node alone has size 0.
RpnOpCode sectionStart(std::string_view name) {
  const a::Directive section = a::SECTION{std::nullopt, a::sectionName(name), {}};
  return a::SectionStart<RpnInstr>{
      PlacedAddress{AddressPrefix{}, 0},
      emptyContextNode(RpnMCODE{AsmInstrNut(DIRECTIVE<a::Directive>{section})})};
}

// The fragment repeats the section's id and size. The size is taken as given and not counted from
// the nodes, so the caller must pass the number of words the nodes really hold.
RpnSection section(std::int64_t id, std::string_view name, std::uint64_t size,
                   std::vector<RpnOpCode> nodes) {
  a::Fragment<RpnOpCode> fragment{a::FragmentID{id}, {},   noAlign,         std::nullopt,
                                  std::nullopt,      size, std::move(nodes)};
  return RpnSection{a::SectionID{id}, a::sectionName(name),  common::SectionType::TEXT,
                    std::nullopt,     {std::move(fragment)}, size};
}

// A place is named by section, fragment and word offset. One number serves for both ids, which
// holds as long as section gives a section's fragment the section's own id.
expr::Expr location(std::int64_t sectionId, std::uint64_t offset) {
  return expr::Reloc{expr::SectionID{sectionId}, a::FragmentID{sectionId}, offset};
}

// The words of a step in module form: a null step is the word 0; otherwise
// the first byte carries the marker.
std::vector<std::int64_t> moduleWords(const RpnInstr& step) {
  const RpnInstr compiled = compile1(step);
  const auto* encoded = compiled.get<RpnInstrBytes>();
  if (!encoded || encoded->bytes.empty())
    common::internalError("codeGenerate: a step without bytes");
  const Bytes& bytes = encoded->bytes;
  // Only a step that is the single byte 0 stays unmarked. The bytes 00 40 begin with 0 too, but
  // are a longer step and become 0x100, 0x40.
  if (bytes == Bytes(1, '\0'))
    return {0};
  std::vector<std::int64_t> words;
  // The cast goes through an unsigned byte because char may be signed: 0x84 must give 132 and,
  // with the marker, 0x184, not a negative word.
  for (const char c : bytes)
    words.push_back(static_cast<std::uint8_t>(c));
  words.front() += firstByteMarker;
  return words;
}

// The two words are 0 as placeholders, and the relocation names the FAT entry symbol of the called
// function. The function's own numbers are not needed here, so the same form serves for a label of
// this program and for one defined elsewhere.
RpnOpCode xromCall(const Bytes& name, const RpnNode& source) {
  const RelocationExpr request{std::nullopt, SharedRelocationDesc::lasting(relXROM()), 0,
                               expr::Identifier{common::intern(fatEntrySymbol(name))}, 0};
  return a::RelocationNode<RpnInstr>{
      std::nullopt, {request}, std::make_shared<const RpnOpCode>(wordsOf({0, 0}, source))};
}

// Turns the UTF-8 name into calculator codes, one byte per character and not per UTF-8 byte: "Σ1"
// is three bytes in the source and becomes the two codes 126 and 49. The result then has the same
// form as the name in an alpha operand.
Bytes localName(const std::string& name) {
  Bytes codes;
  for (const char32_t c : common::decodeUtf8(name))
    codes += static_cast<char>(unicodeToChar41(c) & 0xFF);
  return codes;
}

// What the walk over the steps collects.
struct StepWalk {
  std::vector<RpnOpCode> nodes;
  // Kept in program order; the k-th label here owns the k-th FAT entry.
  std::vector<LabelEntry> labels;
  // Names of the local functions called, the latest call first, since the walk inserts at the
  // front.
  std::vector<Bytes> localNames;
  // The first name that no symbol can carry: a global label without a
  // name, or a name that holds the code 0, which ends a symbol's name in
  // the object and would join it to another.
  std::optional<std::string> refusedName;
};

void refuseNameWithNull(StepWalk& walk, const RpnNode& node, const Bytes& name) {
  // A refusal already recorded is kept, so the message points to the earliest step with such a
  // name.
  if (name.find('\0') == Bytes::npos || walk.refusedName)
    return;
  walk.refusedName = common::showDiagPosition(a::nodePosition(node)) +
                     "a name with the code 0 cannot be a symbol of an object: " + labelText(name);
}

// Produces one output node per step and tracks the word offset as it goes. A refused name does not
// stop the walk: it is noted and the step is still translated, so the sections come out complete
// next to the error.
StepWalk translateSteps(const Program& program) {
  StepWalk walk;
  // The COPY header occupies words 0 and 1 of the section, so the first step lies at 2. After
  // seven one-byte steps a label would lie at 9.
  std::uint64_t address = 2;
  for (const RpnNode& node : program) {
    const RpnInstr& step = rpnInNode(node);
    // An XROM step has a relocated form only when its operand is a name or a local function; with
    // another operand both pointers are null and it is encoded like an ordinary step.
    const auto* xrom = step.get<XROM>();
    const auto* called = xrom ? xrom->operand.get<OpAlpha>() : nullptr;
    const auto* local = xrom ? xrom->operand.get<OpXROMLocal>() : nullptr;
    std::optional<RpnOpCode> output;
    if (called) {
      refuseNameWithNull(walk, node, called->text);
      output = xromCall(called->text, node);
    } else if (local) {
      const Bytes codes = localName(local->name);
      output = xromCall(codes, node);
      walk.localNames.insert(walk.localNames.begin(), codes);
    } else {
      output = wordsOf(moduleWords(step), node);
    }
    // Global labels and ENDs are recognized only inside a chain step; an LBL that is not chained
    // adds no entry.
    if (const auto* chain = step.get<RpnChain>()) {
      const RpnInstr& inner = *chain->step;
      const auto* label = inner.get<LBL>();
      const auto* name = label ? label->operand.get<OpAlpha>() : nullptr;
      if (inner.get<END>()) {
        std::vector<expr::Expr> words = a::opCodes(*output);
        // The chain supplies the first two words and the third is replaced as a whole, so the
        // count must be exactly three: the bytes C1 23 and a last byte end up as 0x1C1, 0x23,
        // 0x22F.
        if (words.size() != 3)
          common::internalError("codeGenerate: a chained END that is not three words");
        words[2] = expr::Value{endWord};
        output = a::OpWords<RpnInstr>{std::move(words), node};
      } else if (name && !name->text.empty()) {
        // The first byte of the operand is the key assignment, so a text of size 1 has an empty
        // name.
        if (name->text.size() == 1 && !walk.refusedName)
          walk.refusedName =
              common::showDiagPosition(a::nodePosition(node)) + "global label without a name";
        refuseNameWithNull(walk, node, name->text.substr(1));
        // The address is still that of the label's own first word here, as it is advanced only
        // after the step has been handled.
        walk.labels.push_back({name->text.substr(1), location(rpnSectionId, address)});
      }
    }
    // Advancing by the words really emitted keeps label offsets right for relocated calls too,
    // which count as two words.
    address += a::opCodes(*output).size();
    walk.nodes.push_back(std::move(*output));
  }
  return walk;
}

// The symbols and FAT entries made here come from no single source line, so they share the start
// of the file as their position.
common::SourcePos filePosition(const std::string& sourceFile) {
  return common::SourcePos{{sourceFile, 1, 1}, {}};
}

// The first failure of a symbol operation, or its environment.
template <typename T>
std::expected<a::Environment, std::string> environmentOf(std::expected<T, a::SymbolFailure> r) {
  if (!r)
    return std::unexpected(std::move(r.error().message));
  // The symbol operations return either the environment itself or a pair with the environment
  // first; this folds both into one type so that addSym can chain them.
  if constexpr (std::same_as<T, a::Environment>)
    return std::move(*r);
  else
    return std::move(r->first);
}

} // namespace

// The FAT relocation and the symbol definition both get their name from here, which keeps them
// equal for any prefix.
std::string labelSymbol(const std::string& prefix, const Bytes& name) {
  return prefix + calculatorName(name);
}

// The prefix option has no part in this name, so a call by name matches the entry whatever prefix
// the defining program was translated with.
std::string fatEntrySymbol(const Bytes& name) { return "FAT entry: " + calculatorName(name); }

std::string shownLabelSymbol(const std::string& prefix, std::string_view symbol) {
  // Only the part after the prefix is converted, so the prefix keeps its own characters. With an
  // empty prefix the test always holds and the whole symbol is converted.
  if (!symbol.starts_with(prefix))
    return showSymbolString(symbol);
  return showSymbolString(prefix + char41NameToUnicode(symbol.substr(prefix.size())));
}

// The sections are returned even when the second part is an error. The size comes from the caller
// and sets the header and the section size, while label offsets come from the walk, so it must be
// the byte count of these same steps.
std::pair<std::vector<RpnSection>, std::expected<a::Environment, std::string>>
codeGenerate(const NutOptions& options, const a::Environment& environment,
             const std::string& sourceFile, const std::pair<std::int64_t, Program>& program) {
  const auto& [size, steps] = program;
  StepWalk walk = translateSteps(steps);

  // Registers hold seven bytes, and lastBytes counts those in the last one. For 15 bytes the
  // registers are 3 and the last holds 1, so the header is 3, 0x210; for 14 it is 2, 0x270.
  const auto [registers, lastBytes] = registerCount<std::int64_t>(size);
  std::vector<RpnOpCode> rpnNodes{sectionStart("RPN")};
  rpnNodes.push_back(
      wordsOf({registers, 0x200 + 16 * lastBytes}, a::CNode{"COPY header", a::emptyRpnContext()}));
  for (RpnOpCode& node : walk.nodes)
    rpnNodes.push_back(std::move(node));

  std::vector<RpnOpCode> fatNodes{sectionStart("FAT")};
  // Without the FAT the section still exists with its start node, so the RPN section keeps its
  // place and id.
  if (options._optFAT)
    for (RpnOpCode& entry : fatEntries(options, walk.labels, sourceFile))
      fatNodes.push_back(std::move(entry));
  const std::uint64_t fatSize = options._optFAT ? 2 * walk.labels.size() : 0;

  std::vector<RpnSection> sections;
  sections.push_back(section(fatSectionId, "FAT", fatSize, std::move(fatNodes)));
  sections.push_back(
      section(rpnSectionId, "RPN", static_cast<std::uint64_t>(size) + 2, std::move(rpnNodes)));
  // This returns before addSym, so a name that cannot be a symbol never enters the environment.
  if (walk.refusedName)
    return {std::move(sections), std::unexpected(*walk.refusedName)};
  return {std::move(sections),
          addSym(options, environment, sourceFile, steps, walk.labels, walk.localNames)};
}

std::vector<RpnOpCode> fatEntries(const NutOptions& options, const std::vector<LabelEntry>& labels,
                                  const std::string& sourceFile) {
  // The two generators differ in their operand module and are built once each, on first use. The
  // option is read on each call, so one run can serve both settings.
  static const TargetFunctions hp =
      targetFunctions(expr::expressionParserCC(unicodeToChar41),
                      {CPU::Nut, [](CPU c) { return c == CPU::Nut; }, operandModuleHP});
  static const TargetFunctions jda =
      targetFunctions(expr::expressionParserCC(unicodeToChar41),
                      {CPU::Nut, [](CPU c) { return c == CPU::Nut; }, operandModuleJDA});
  const TargetFunctions& nut = options._optJDA ? jda : hp;
  const a::Context fatContext = a::SourceContext{{filePosition(sourceFile)}};

  std::vector<RpnOpCode> entries;
  // Advances by the size of each entry. The result has to agree with the two words per label that
  // codeGenerate counts in fatSize and addSym assumes for the entry symbols.
  std::uint64_t fatAddress = 0;
  for (const LabelEntry& label : labels) {
    const NutNode instruction =
        a::INode<AsmInstrNut>{FATRPN<expr::Expr>{expr::Identifier{
                                  common::intern(labelSymbol(options._optPrefix, label.name))}},
                              fatContext};
    // The code generator is given the label's address in the RPN section, not the entry's own
    // place; expandLC then puts the entry's place wherever the words refer to the location
    // counter.
    const NutOpCode entry = expandLC(fatAddress, nut.codegen(label.address, instruction));
    fatAddress += a::opCodes(entry).size();
    entries.push_back(wrapMCODE(entry));
  }
  return entries;
}

// Accepts three shapes: words from an instruction, a text node without words, and a relocation,
// whose inner node is wrapped by recursion. The original source context is dropped; anything else
// is an internal error.
RpnOpCode wrapMCODE(const NutOpCode& node) {
  if (const auto* words = std::get_if<a::OpWords<AsmInstrNut>>(&node)) {
    if (const auto* i = std::get_if<a::INode<AsmInstrNut>>(&words->node))
      return a::OpWords<RpnInstr>{words->words, emptyContextNode(RpnMCODE{i->instr})};
    if (const auto* c = std::get_if<a::CNode>(&words->node); c && words->words.empty())
      return a::OpWords<RpnInstr>{{}, a::CNode{c->text, a::emptyRpnContext()}};
  }
  if (const auto* r = std::get_if<a::RelocationNode<AsmInstrNut>>(&node))
    return a::RelocationNode<RpnInstr>{r->expr, r->relocations,
                                       std::make_shared<const RpnOpCode>(wrapMCODE(*r->inner))};
  common::internalError("wrapMCODE: a node that is no machine code");
}

NutOpCode expandLC(std::uint64_t fatAddress, const NutOpCode& node) {
  const auto* r = std::get_if<a::RelocationNode<AsmInstrNut>>(&node);
  const auto* words = r ? std::get_if<a::OpWords<AsmInstrNut>>(r->inner.get()) : nullptr;
  if (!words)
    common::internalError("expandLC: the FAT entry is not a relocated opcode");
  const std::string counter = common::show(expr::locationCounterSymbol());
  // The counter is recognized by its shown name, and other leaves get the ordinary base reduction.
  // For entry 2, at FAT address 4, the counter becomes offset 4 of section 0.
  const auto resolve = [&](const expr::Expr& e) -> expr::Expr {
    if (e.get<expr::Identifier>() && common::show(e) == counter)
      return location(fatSectionId, fatAddress);
    return expr::baseReduce(e);
  };
  std::vector<expr::Expr> resolved;
  for (const expr::Expr& w : words->words)
    resolved.push_back(expr::reduceExpr(resolve, w));
  // The relocation's own expression and requests pass through unchanged; only the words inside are
  // resolved.
  return a::RelocationNode<AsmInstrNut>{
      r->expr, r->relocations,
      std::make_shared<const NutOpCode>(a::OpWords<AsmInstrNut>{std::move(resolved), words->node})};
}

std::expected<a::Environment, std::string>
addSym(const NutOptions& options, const a::Environment& environment, const std::string& sourceFile,
       const Program& program, const std::vector<LabelEntry>& labels,
       const std::vector<Bytes>& localNames) {
  const common::SourcePos position = filePosition(sourceFile);
  const auto value = [&](expr::Expr v) {
    return a::SymbolValue{std::move(v), translator::Local{}, std::nullopt, position};
  };
  const auto symbols = [](std::vector<std::string> names) {
    std::vector<common::Symbol> out;
    for (const std::string& name : names)
      out.push_back(common::intern(name));
    return out;
  };
  // Each operation moves the environment out and assigns the result back, so env must be checked
  // before it is dereferenced again.
  std::expected<a::Environment, std::string> env = environment;
  // A label of only "+" or "-" is a label like any other here.
  env->anonymousLabels = false;

  std::uint64_t fatAddress = 0;
  for (const LabelEntry& label : labels) {
    const common::Symbol entry = common::intern(fatEntrySymbol(label.name));
    if (options._optFAT) {
      env = environmentOf(a::addSymbol(a::noTemporary, entry,
                                       value(location(fatSectionId, fatAddress)), std::move(*env)));
      if (env)
        env = environmentOf(a::makePublic(a::noTemporary, translator::Public{}, {entry}, position,
                                          std::move(*env)));
    } else {
      // When the table is left to another object, the program's own entries are external as well,
      // so calls to its own labels still have a symbol to refer to.
      env = environmentOf(a::makeExtern(a::noTemporary, {entry}, position, std::move(*env)));
    }
    if (!env)
      return env;
    fatAddress += 2;
  }

  for (const LabelEntry& label : labels) {
    const common::Symbol name = common::intern(labelSymbol(options._optPrefix, label.name));
    env = environmentOf(a::addSymbol(a::noTemporary, name, value(label.address), std::move(*env)));
    // With the FAT in this object the label is reached through its entry and stays local. Without
    // it the table elsewhere must refer to the label, so the label is made public.
    if (env && !options._optFAT)
      env = environmentOf(
          a::makePublic(a::noTemporary, translator::Public{}, {name}, position, std::move(*env)));
    if (!env)
      return env;
  }

  std::vector<std::string> external;
  for (const RpnNode& node : program) {
    const auto* xrom = rpnInNode(node).get<XROM>();
    const auto* name = xrom ? xrom->operand.get<OpAlpha>() : nullptr;
    // Names that are labels of this program are skipped, as the first loop has already given them
    // an entry symbol.
    if (name && std::none_of(labels.begin(), labels.end(),
                             [&](const LabelEntry& l) { return l.name == name->text; }))
      external.push_back(fatEntrySymbol(name->text));
  }
  // Local functions are added without a comparison with the labels, so one that bears the name of
  // a label here ends in a symbol error.
  for (const Bytes& local : localNames)
    external.push_back(fatEntrySymbol(local));
  for (const common::Symbol& name : symbols(external)) {
    env = environmentOf(a::makeExtern(a::noTemporary, {name}, position, std::move(*env)));
    if (!env)
      return env;
  }
  return env;
}

} // namespace vornale::translator::target::nut::rpn
