/*
 * Turns the Scheme value of a linker rules file into block, base-address and memory records, or
 * into a list of error messages. convertDescription sorts the top-level entries into three groups
 * and reads them stage by stage; a stage with a failure ends the conversion before the next
 * begins. A memory is built by folding its attributes over one record: a table matches each
 * attribute by word and argument shape, and the matching step returns an updated copy. Steps
 * dereference arguments on the strength of that shape test. Attribute order matters, since some
 * steps read what earlier ones stored.
 */
#include "linker/description/description.hpp"

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "translator/compiler/qualifier.hpp"

#include <map>

namespace vornale::translator::linker {

using common::Integer;
using platform::scheme::dottedPair;
using platform::scheme::exactInteger;
using platform::scheme::isSymbol;
using platform::scheme::properList;
using platform::scheme::symbolName;
using platform::scheme::written;

namespace {

// The result converts to a ReadResult of any record type, so readers of different records can
// return a failure through the same call. It carries exactly one message; readers that gather
// several build the Messages themselves.
std::unexpected<Messages> failWith(std::string message) {
  return std::unexpected(Messages{std::move(message)});
}

std::unexpected<Messages> unrecognized(const SchemeValue& construct) {
  return failWith("unrecognized construct: " + written(construct));
}

// Numbers of the rules file are stored only when they fit their field; the
// message names the construct that holds the number and the entry.
std::string outOfRange(const SchemeValue& construct, const std::string& entry) {
  return "number out of range in " + written(construct) + " for: " + entry;
}

// Works on code points rather than bytes, so a multi-byte character is not split. Callers lower a
// word of the rules file before looking it up among lower-case keys, which lets `Flash` and
// `FLASH` find the same entry.
std::string lowerCased(const std::string& word) {
  std::u32string text = common::decodeUtf8(word);
  for (char32_t& c : text)
    c = common::toLowerCase(c);
  return common::encodeUtf8(text);
}

// The elements after the keyword of a proper list headed by that symbol.
std::optional<std::vector<SchemeValue>> keywordArguments(const SchemeValue& v,
                                                         std::string_view keyword) {
  // No match and no arguments are different answers: `(section)` yields an empty vector, while a
  // bare symbol or a list with another head yields nullopt.
  const std::vector<SchemeValue>* items = properList(v);
  if (!items || items->empty() || !isSymbol(items->front(), keyword))
    return std::nullopt;
  return std::vector<SchemeValue>(items->begin() + 1, items->end());
}

// --- Memory attributes ---------------------------------------------------------------

using Arguments = std::vector<SchemeValue>;
using AttributeStep = ReadResult<DescribedMemory> (*)(DescribedMemory, const SchemeValue&,
                                                      const Arguments&);

// Relies on the `address` shape in attributeRules: args holds one dotted pair of exact integers,
// so the dereferences below need no test of their own.
ReadResult<DescribedMemory> readAddress(DescribedMemory m, const SchemeValue& attribute,
                                        const Arguments& args) {
  const auto range = dottedPair(args[0]);
  const Integer& start = *exactInteger(*range->first);
  const Integer& end = *exactInteger(*range->second);
  const std::string& name = memoryName(m);
  // The order is compared on the unbounded integers, before narrowing. A reversed pair is
  // therefore reported as reversed even when one of its numbers would not fit 64 bits. Equal start
  // and end are accepted.
  if (start > end)
    return failWith("end address before start address for: " + name);
  const auto first = common::toUint64(start);
  const auto last = common::toUint64(end);
  if (!first || !last)
    return failWith(outOfRange(attribute, name));
  // A range of (0, 0) reads as no range yet, so it may be given again.
  if (m.m_range && *m.m_range != AddressRange{0, 0})
    return failWith("multiple address ranges for: " + name);
  // The three fields are set together: the current range, the original range and a free list whose
  // single element is the whole range. With (0 . 0) followed by (4096 . 8191), the second pair
  // replaces all three, so no trace of the placeholder stays in the free list.
  m.m_range = AddressRange{*first, *last};
  m.m_originalRange = m.m_range;
  m.m_freeList = {*m.m_range};
  return m;
}

// Repeating this attribute is not an error; the last one wins. The same holds for `bank`, `fill`,
// `type` and `position`, whereas `checksum`, `qualifier` and `scatter-to` refuse a second value.
ReadResult<DescribedMemory> readAddressSpace(DescribedMemory m, const SchemeValue&,
                                             const Arguments& args) {
  static const std::map<std::string, AddressSpace> words{{"eeprom", AddressSpace::EEPROM},
                                                         {"flash", AddressSpace::Flash},
                                                         {"ram", AddressSpace::RAM},
                                                         {"rom", AddressSpace::ROM}};
  const std::string word = lowerCased(*symbolName(args[0]));
  const auto it = words.find(word);
  if (it == words.end()) {
    // The list of known spaces comes from the enumeration, not from the keys of the map above, so
    // the two must be kept in step when a space is added. The rejected word is shown in its
    // lowered form.
    std::vector<std::string> known;
    for (AddressSpace space : common::allValues<AddressSpace>())
      known.emplace_back(common::enumName(space));
    std::string message = "unknown address space: ";
    common::showStringLiteral(message, word);
    return failWith(message + " (known ones are " + common::intercalateCommaAnd(known) + ")");
  }
  m.m_addressSpace = it->second;
  return m;
}

ReadResult<DescribedMemory> readBank(DescribedMemory m, const SchemeValue& attribute,
                                     const Arguments& args) {
  // Bank and fill are narrowed to signed 64-bit values, unlike addresses, sizes and offsets, which
  // go through toUint64.
  const auto bank = common::toInt64(*exactInteger(args[0]));
  if (!bank)
    return failWith(outOfRange(attribute, memoryName(m)));
  m.m_prefix.adrBank = *bank;
  return m;
}

ReadResult<DescribedMemory> readChecksum(DescribedMemory m, const SchemeValue& attribute,
                                         const Arguments& args) {
  if (m.m_checksum)
    return failWith("multiple checksums defined for: " + memoryName(m));
  // The second argument is the function name and the first is the address, as in `(checksum 4096
  // NAME)`. The name is resolved before the address is narrowed, so with both wrong only the
  // unknown function is reported.
  const std::string& function = *symbolName(args[1]);
  auto found = checksumFunction(function);
  if (!found)
    return failWith("unknown checksum function: " + function);
  const auto address = common::toUint64(*exactInteger(args[0]));
  if (!address)
    return failWith(outOfRange(attribute, memoryName(m)));
  m.m_checksum = ChecksumDef{*address, found->first, std::move(found->second), std::nullopt};
  return m;
}

ReadResult<DescribedMemory> readFill(DescribedMemory m, const SchemeValue& attribute,
                                     const Arguments& args) {
  const auto fill = common::toInt64(*exactInteger(args[0]));
  if (!fill)
    return failWith(outOfRange(attribute, memoryName(m)));
  m.m_filler = *fill;
  return m;
}

// The table is built once, on first use, and the reference returned always denotes that same map.
// This is what lets readQualifier compare an iterator from one call with the end() from another.
// Keys are the lowered enumerator names of both accepted lists; emplace keeps the first entry when
// a qualifier is in both.
const std::map<std::string, Qualifier>& qualifierWords() {
  static const std::map<std::string, Qualifier> words = [] {
    std::map<std::string, Qualifier> table;
    for (const auto* accepted :
         {&compiler::acceptedQualifiers(), &compiler::acceptedFunQualifiers()})
      for (Qualifier q : *accepted)
        table.emplace(lowerCased(std::string(common::enumName(q))), q);
    return table;
  }();
  return words;
}

ReadResult<DescribedMemory> readQualifier(DescribedMemory m, const SchemeValue&,
                                          const Arguments& args) {
  const std::string& word = *symbolName(args[0]);
  const auto it = qualifierWords().find(lowerCased(word));
  if (it == qualifierWords().end())
    return failWith("unknown qualifier: " + common::tickify(word));
  // The word is looked up first, so a misspelled second qualifier is reported as unknown rather
  // than as a repeat. Giving the same qualifier twice is refused too.
  if (m.m_placementKey.qualifier)
    return failWith("multiple qualifiers for memory: " + common::tickify(memoryName(m)));
  m.m_placementKey.qualifier = it->second;
  return m;
}

ReadResult<DescribedMemory> readScatterTo(DescribedMemory m, const SchemeValue&,
                                          const Arguments& args) {
  if (m.m_scatterTo)
    return failWith("scatter-to can only be specified once for a memory");
  // Only the name of the target is stored; nothing here checks that a memory of that name is
  // described.
  m.m_scatterTo = *symbolName(args[0]);
  return m;
}

ReadResult<DescribedMemory> readSection(DescribedMemory m, const SchemeValue&,
                                        const Arguments& args) {
  auto descs = readSectionList(memoryName(m), args);
  if (!descs)
    return std::unexpected(std::move(descs.error()));
  // Several `section` attributes add up, in the order they are written, instead of replacing one
  // another.
  m.m_sectionNames.insert(m.m_sectionNames.end(), descs->begin(), descs->end());
  return m;
}

ReadResult<DescribedMemory> readType(DescribedMemory m, const SchemeValue&, const Arguments& args) {
  auto kinds = readPlacementType(args[0]);
  if (!kinds)
    return std::unexpected(std::move(kinds.error()));
  // Replaces the kinds of the key but leaves its qualifier alone, so `type` and `qualifier` may
  // come in either order.
  m.m_placementKey.kinds = std::move(*kinds);
  return m;
}

ReadResult<DescribedMemory> readPosition(DescribedMemory m, const SchemeValue&,
                                         const Arguments& args) {
  // `independent` copies the memory's own relocation index, which readMemoryEntry stores before it
  // reads the first attribute. `fixed` clears the field again, which is also its starting state.
  if (isSymbol(args[0], "fixed"))
    m.m_prefix.adrLoadReloc = std::nullopt;
  else if (isSymbol(args[0], "independent"))
    m.m_prefix.adrLoadReloc = m.m_relocIndex;
  else
    return failWith("invalid position variant: " + written(args[0]));
  return m;
}

// The size test guarantees that a clause accepted here has an element at index 1, which
// readPlacementGroup reads without testing again.
bool isTypeClause(const SchemeValue& v) {
  const auto args = keywordArguments(v, "type");
  return args && args->size() == 1;
}

// Takes `NAME (section ...)` or `NAME (type KINDS) (section ...)`. The section clause is the last
// argument in both forms, so args.back() finds it either way.
ReadResult<DescribedMemory> readPlacementGroup(DescribedMemory m, const SchemeValue&,
                                               const Arguments& args) {
  PlacementKey key;
  if (args.size() == 3) {
    auto kinds = readPlacementType((*properList(args[1]))[1]);
    if (!kinds)
      return std::unexpected(std::move(kinds.error()));
    // The qualifier is the one the memory has at this moment: a `qualifier` attribute counts for
    // the group only if it stands to the left of it. In the form with two arguments the key stays
    // default-constructed and takes nothing from the memory.
    key = PlacementKey{m.m_placementKey.qualifier, std::move(*kinds)};
  }
  // The shape in the table does not look at the last argument, so this is where a missing section
  // clause is detected. An empty `(section)` passes and gives a group without section
  // descriptions.
  const auto items = keywordArguments(args.back(), "section");
  if (!items)
    return failWith("expecting section list with placement-group");
  auto descs = readSectionList(memoryName(m), *items);
  if (!descs)
    return std::unexpected(std::move(descs.error()));
  m.m_placementGroups.push_back(
      Placement{MemoryId{*symbolName(args[0]), std::nullopt}, std::move(key), std::move(*descs)});
  return m;
}

bool isExact(const SchemeValue& v) { return exactInteger(v) != nullptr; }
bool isName(const SchemeValue& v) { return symbolName(v) != nullptr; }
bool isIntegerPair(const SchemeValue& v) {
  const auto pair = dottedPair(v);
  return pair && isExact(*pair->first) && isExact(*pair->second);
}

// One attribute word: the shape its arguments must have, and its step.
struct AttributeRule {
  std::string_view word;
  // Must accept only arguments that the step can dereference. Loosening a shape without adding
  // checks to its step would make the step dereference null or an empty optional.
  bool (*shape)(const Arguments&);
  // Receives the memory by value and returns the changed copy, so a step that fails leaves the
  // caller's record untouched.
  AttributeStep step;
};

// Each word appears once, and a form with an optional argument is covered by a single shape, as in
// `placement-group`. A known word with the wrong arguments, such as `(bank 1 2)`, matches no rule
// and ends as an unrecognized construct. The attribute words are compared exactly, without
// lowering.
const AttributeRule attributeRules[] = {
    {"address", [](const Arguments& a) { return a.size() == 1 && isIntegerPair(a[0]); },
     readAddress},
    {"address-space", [](const Arguments& a) { return a.size() == 1 && isName(a[0]); },
     readAddressSpace},
    {"bank", [](const Arguments& a) { return a.size() == 1 && isExact(a[0]); }, readBank},
    {"checksum", [](const Arguments& a) { return a.size() == 2 && isExact(a[0]) && isName(a[1]); },
     readChecksum},
    {"fill", [](const Arguments& a) { return a.size() == 1 && isExact(a[0]); }, readFill},
    {"placement-group",
     [](const Arguments& a) {
       return (a.size() == 2 && isName(a[0])) ||
              (a.size() == 3 && isName(a[0]) && isTypeClause(a[1]));
     },
     readPlacementGroup},
    {"position", [](const Arguments& a) { return a.size() == 1; }, readPosition},
    {"qualifier", [](const Arguments& a) { return a.size() == 1 && isName(a[0]); }, readQualifier},
    {"scatter-to", [](const Arguments& a) { return a.size() == 1 && isName(a[0]); }, readScatterTo},
    {"section", [](const Arguments&) { return true; }, readSection},
    {"type", [](const Arguments& a) { return a.size() == 1; }, readType},
};

// --- Section descriptions ---------------------------------------------------------------

ReadResult<SectionDesc> readSectionNames(const std::vector<SchemeValue>& values,
                                         std::optional<Range> location) {
  // Elements that are not symbols are gathered and reported together, one message each. Duplicates
  // are looked for only when there are none.
  Messages notSections;
  std::vector<std::string> names;
  for (const SchemeValue& v : values) {
    if (const std::string* name = symbolName(v))
      names.push_back(*name);
    else
      notSections.push_back("not a section: " + written(v));
  }
  if (!notSections.empty())
    return std::unexpected(std::move(notSections));
  // Every occurrence of a name after its first is a duplicate.
  std::vector<std::string> duplicates;
  // For the names a b a a, the insertions of the third and fourth fail, so duplicates holds a
  // twice and the message for several is chosen. Only one description is examined: names repeated
  // in separate descriptions are not compared.
  std::set<std::string> seen;
  for (const std::string& name : names)
    if (!seen.insert(name).second)
      duplicates.push_back(name);
  if (duplicates.size() == 1)
    return failWith("section appears multiple times in list: " + duplicates.front());
  if (duplicates.size() > 1)
    return failWith("sections appears multiple times in list: " +
                    common::intercalateCommaAnd(duplicates));
  return SectionDesc{std::vector<Bytes>(names.begin(), names.end()), std::move(location)};
}

} // namespace

// --- Blocks and base addresses ------------------------------------------------------------

ReadResult<Block> readBlockEntry(const SchemeValue& entry) {
  const std::vector<SchemeValue>* items = properList(entry);
  if (!items || items->size() < 2 || !isSymbol(items->front(), "block") || !symbolName((*items)[1]))
    return failWith("not a block description: " + written(entry));
  // These are the defaults: size 256 and alignment 1. The size test above comes before the
  // indexing and guarantees that begin() + 2 is at most end().
  return readBlockAttributes(*symbolName((*items)[1]), 256, 1,
                             std::vector<SchemeValue>(items->begin() + 2, items->end()));
}

// The parameters size and align serve as running values: they come in as defaults and each clause
// overwrites one of them. With `(align 8) (size 512) (align 16)` the block ends with size 512 and
// alignment 16. The first clause that fails ends the reading.
ReadResult<Block> readBlockAttributes(const std::string& name, std::uint64_t size,
                                      std::uint64_t align,
                                      const std::vector<SchemeValue>& attributes) {
  for (const SchemeValue& attribute : attributes) {
    const std::vector<SchemeValue>* items = properList(attribute);
    // Establishes that the clause has exactly two elements and that the second is an exact
    // integer, so both branches can use front() and the number directly.
    const bool sized = items && items->size() == 2 && exactInteger((*items)[1]);
    if (sized && isSymbol(items->front(), "align")) {
      // The sign is tested on the unbounded integer, so a negative alignment gets its own message
      // instead of the one for numbers out of range.
      const Integer& n = *exactInteger((*items)[1]);
      // An alignment of 0 would ask for nothing: it is refused like a negative one.
      if (n <= 0)
        return failWith("expecting positive alignment, got " + n.get_str());
      const auto value = common::toUint64(n);
      if (!value)
        return failWith(outOfRange(attribute, name));
      align = *value;
    } else if (sized && isSymbol(items->front(), "size")) {
      const auto value = common::toUint64(*exactInteger((*items)[1]));
      if (!value)
        return failWith(outOfRange(attribute, name));
      size = *value;
    } else {
      return unrecognized(attribute);
    }
  }
  return Block{name, size, Alignment{align}};
}

ReadResult<BaseAddress> readBaseAddressEntry(const SchemeValue& entry) {
  // The length is tested first, since the checks after it index up to element 3. The memory name
  // is kept as written, without a check that such a memory exists.
  const std::vector<SchemeValue>* items = properList(entry);
  if (!items || items->size() != 4 || !isSymbol((*items)[0], "base-address") ||
      !symbolName((*items)[1]) || !symbolName((*items)[2]) || !exactInteger((*items)[3]))
    return failWith("not a base-address description: " + written(entry));
  const auto offset = common::toUint64(*exactInteger((*items)[3]));
  if (!offset)
    return failWith("number out of range in " + written(entry));
  return BaseAddress{*symbolName((*items)[1]), *symbolName((*items)[2]), *offset};
}

// --- Memories ------------------------------------------------------------------------------

ReadResult<DescribedMemory> readMemoryEntry(MemoryRelocIndex index, const SchemeValue& entry) {
  // convertDescription sends every entry here that is headed by neither `block` nor
  // `base-address`, so a misspelled keyword or a stray value also ends in this message. The index
  // shown counts memory entries only.
  const std::vector<SchemeValue>* items = properList(entry);
  if (!items || items->size() < 2 || !isSymbol(items->front(), "memory") ||
      !symbolName((*items)[1]))
    return failWith("expecting a memory description in the .scm, perhaps due to mismatched "
                    "parentheses, instead found: (" +
                    common::show(index) + "," + written(entry) + ")");
  const std::string& name = *symbolName((*items)[1]);
  DescribedMemory memory{};
  memory.m_key = MemoryId{name, std::nullopt};
  // Must be set before the loop, because `(position independent)` copies it into the address
  // prefix.
  memory.m_relocIndex = index;
  memory.m_prefix = AddressPrefix{std::nullopt, std::nullopt, name};
  // Each step receives the record as the earlier attributes left it, which is how repeats are
  // detected. The record is replaced only after success.
  for (auto attribute = items->begin() + 2; attribute != items->end(); ++attribute) {
    auto next = readMemoryAttribute(memory, *attribute);
    if (!next)
      return next;
    memory = std::move(*next);
  }
  return memory;
}

ReadResult<DescribedMemory> readMemoryAttribute(const DescribedMemory& memory,
                                                const SchemeValue& attribute) {
  // This attribute is a bare symbol, not a list, so it has to be handled before the test for a
  // proper list below, which would reject it.
  if (isSymbol(attribute, ":generate-instances")) {
    DescribedMemory m = memory;
    m.m_generateInstances = true;
    return m;
  }
  const std::vector<SchemeValue>* items = properList(attribute);
  if (!items || items->empty() || !symbolName(items->front()))
    return unrecognized(attribute);
  const std::string& word = *symbolName(items->front());
  const Arguments args(items->begin() + 1, items->end());
  for (const AttributeRule& rule : attributeRules)
    if (rule.word == word && rule.shape(args))
      return rule.step(memory, attribute, args);
  return unrecognized(attribute);
}

ReadResult<std::vector<SectionDesc>> readSectionList(const std::string& memory,
                                                     const std::vector<SchemeValue>& values) {
  // Stops at the first description that fails and drops those already read, unlike
  // readPlacementType, which goes on to gather every message.
  std::vector<SectionDesc> descs;
  for (const SchemeValue& v : values) {
    auto desc = readSectionDescription(memory, v);
    if (!desc)
      return std::unexpected(std::move(desc.error()));
    descs.push_back(std::move(*desc));
  }
  return descs;
}

// The last element decides the form. `a` and `(a)` give one name, `(a b)` two names without a
// location, `(a b 4096)` a start value, and `(a b (4096 . 8191))` a range.
ReadResult<SectionDesc> readSectionDescription(const std::string& memory,
                                               const SchemeValue& value) {
  if (const std::string* name = symbolName(value))
    return SectionDesc{{*name}, std::nullopt};
  const std::vector<SchemeValue>* items = properList(value);
  if (!items || items->empty())
    return failWith("unrecognized section description: " + written(value));
  if (items->size() == 1 && symbolName(items->front()))
    return SectionDesc{{*symbolName(items->front())}, std::nullopt};
  const SchemeValue& last = items->back();
  const std::vector<SchemeValue> names(items->begin(), items->end() - 1);
  // The last element is itself a name here, so the whole list is passed on; the two forms below
  // pass `names`, which leaves the location out.
  if (symbolName(last))
    return readSectionNames(*items, std::nullopt);
  if (const Integer* start = exactInteger(last)) {
    const auto at = common::toUint64(*start);
    if (!at)
      return failWith(outOfRange(value, memory));
    return readSectionNames(names, StartVal{*at});
  }
  if (isIntegerPair(last)) {
    const auto pair = dottedPair(last);
    const auto first = common::toUint64(*exactInteger(*pair->first));
    const auto end = common::toUint64(*exactInteger(*pair->second));
    if (!first || !end)
      return failWith(outOfRange(value, memory));
    // RangeVal::of decides whether the two ends form a range; its error text is completed with the
    // name of the memory. A bad location is reported before the names are examined.
    auto range = RangeVal::of(*first, *end);
    if (!range)
      return failWith(range.error() + " for: " + memory);
    return readSectionNames(names, *range);
  }
  // A last element of any other kind places the names nowhere.
  return failWith("unrecognized section description: " + written(value));
}

namespace {

// One word may stand for several kinds: `ROM` is lowered to `rom` and gives TEXT and RODATA. The
// message for an unknown word keeps the spelling of the rules file.
ReadResult<std::vector<SectionType>> typeKey(const SchemeValue& word) {
  static const std::pair<std::string_view, std::vector<SectionType>> table[] = {
      {"rom", {SectionType::TEXT, SectionType::RODATA}},
      {"ram", {SectionType::BSS, SectionType::DATA}},
      {"text", {SectionType::TEXT}},
      {"data", {SectionType::DATA}},
      {"bss", {SectionType::BSS}},
      {"rodata", {SectionType::RODATA}},
      {"any", {SectionType::TEXT, SectionType::RODATA, SectionType::BSS, SectionType::DATA}},
  };
  const std::string* name = symbolName(word);
  if (!name)
    return failWith("unrecognized section type: " + written(word));
  const std::string lower = lowerCased(*name);
  for (const auto& [key, kinds] : table)
    if (key == lower)
      return kinds;
  return failWith("unknown section type " + common::tickify(*name));
}

} // namespace

ReadResult<std::vector<SectionType>> readPlacementType(const SchemeValue& type) {
  if (symbolName(type))
    return typeKey(type);
  const std::vector<SchemeValue>* words = properList(type);
  if (!words)
    return failWith("unrecognized section type: " + written(type));
  // Kinds are joined in the order of the words and repeats are kept: `(rom text)` gives TEXT,
  // RODATA, TEXT. An empty list gives no kinds and is not an error.
  std::vector<SectionType> kinds;
  Messages messages;
  for (const SchemeValue& word : *words) {
    auto found = typeKey(word);
    if (found)
      kinds.insert(kinds.end(), found->begin(), found->end());
    else
      messages.insert(messages.end(), found.error().begin(), found.error().end());
  }
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return kinds;
}

// --- The description --------------------------------------------------------------------------

std::string prefixMessage(const std::string& path, const std::string& message) {
  if (message.empty())
    return message;
  // The message is decoded first, so that the first character is lowered as a whole and not as a
  // single byte. The early return for an empty message is needed because front() requires at least
  // one character.
  std::u32string text = common::decodeUtf8(message);
  text.front() = common::toLowerCase(text.front());
  std::string line = path + ": ";
  for (char32_t c : text) {
    if (c == U'\n')
      line += "\\n";
    else if (c == U'\r')
      line += "\\r";
    else
      common::appendUtf8(line, c);
  }
  return line;
}

namespace {

// Reads every entry of one stage; the messages of all failing entries, in
// entry order, or all records.
template <typename Record, typename Read>
ReadResult<std::vector<Record>>
readStage(const std::string& path, const std::vector<const SchemeValue*>& entries, Read read) {
  std::vector<Record> records;
  Messages messages;
  // Goes on after a failure, so one run reports the faults of all entries in the stage. The index
  // passed to `read` starts at 0 and counts within this stage.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto record = read(i, *entries[i]);
    if (record)
      records.push_back(std::move(*record));
    else
      for (const std::string& message : record.error())
        messages.push_back(prefixMessage(path, message));
  }
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return records;
}

bool headedBy(const SchemeValue& entry, std::string_view keyword) {
  const std::vector<SchemeValue>* items = properList(entry);
  return items && !items->empty() && isSymbol(items->front(), keyword);
}

} // namespace

ReadResult<Description> convertDescription(const std::string& path, const SchemeValue& value) {
  const std::vector<SchemeValue>* entries = properList(value);
  if (!entries)
    return std::unexpected(Messages{prefixMessage(
        path, "expecting a list of memory descriptions, instead found: " + written(value))});
  // The vectors hold pointers into `value`, which outlives them because they are used only within
  // this call. Sorting keeps the written order within each group, and the three kinds may be mixed
  // freely in the file.
  std::vector<const SchemeValue*> blockEntries, baseEntries, memoryEntries;
  for (const SchemeValue& entry : *entries)
    (headedBy(entry, "block")          ? blockEntries
     : headedBy(entry, "base-address") ? baseEntries
                                       : memoryEntries)
        .push_back(&entry);
  auto blocks = readStage<Block>(
      path, blockEntries, [](std::size_t, const SchemeValue& e) { return readBlockEntry(e); });
  if (!blocks)
    return std::unexpected(std::move(blocks.error()));
  auto bases = readStage<BaseAddress>(
      path, baseEntries, [](std::size_t, const SchemeValue& e) { return readBaseAddressEntry(e); });
  if (!bases)
    return std::unexpected(std::move(bases.error()));
  auto memories =
      readStage<DescribedMemory>(path, memoryEntries, [](std::size_t i, const SchemeValue& e) {
        // The numbering starts at 1 and skips the other groups: in a file with a block, a memory,
        // a base address and a memory, the memories get 1 and 2.
        return readMemoryEntry(MemoryRelocIndex{static_cast<std::int64_t>(i) + 1}, e);
      });
  if (!memories)
    return std::unexpected(std::move(memories.error()));
  return Description{path, std::move(*memories), std::move(*blocks), std::move(*bases)};
}

ReadResult<Description> readDescriptionAt(const std::string& expression, const std::string& path) {
  const platform::scheme::Program program{common::readFileBytes(path), path, expression};
  auto value = platform::scheme::runProgram(program);
  if (!value) {
    // Messages of the Scheme layer get the path here. Those of convertDescription already carry
    // it, so its result is returned unchanged; prefixing it again would repeat the path.
    Messages messages;
    for (const std::string& message : value.error())
      messages.push_back(prefixMessage(path, message));
    return std::unexpected(std::move(messages));
  }
  return convertDescription(path, *value);
}

} // namespace vornale::translator::linker
