/*
 * Turns a variant's page map into assembler text and works out which file names and labels that
 * text goes under. mappingGroups inverts the map, from key to value into value to keys, and
 * mappingBlock wraps the resulting lines in a routine. mappedVariants picks the variant numbers,
 * and both the file names and the labels are built from its answer, so the two lists stay in step.
 */
#include "tools/loxwen/mapping.hpp"

#include "common/util.hpp"
#include "tools/loxwen/source_text.hpp"

#include <deque>
#include <string_view>

namespace vornale::tools::loxwen {

namespace {

// "name" on a board of one variant, else "name" followed by k.
std::string numbered(const RavivoModule& board, std::string_view name, std::size_t k) {
  std::string out(name);
  if (board.variantCount > 1)
    out += std::to_string(k);
  return out;
}

// The two operand statements: the mnemonic padded to column 17.
void appendInstruction(std::string& out, std::string_view mnemonic, std::string_view operand) {
  std::string statement(mnemonic);
  // appendStatement indents by seven, so nine characters bring the operand to column 17. A longer
  // mnemonic would be cut off here.
  statement.resize(9, ' ');
  statement += operand;
  appendStatement(out, statement);
}

} // namespace

std::string mappingVariable(const MappingKey& key) {
  const auto [page, bank] = key;
  return "rom" + common::hex(1, static_cast<std::uint64_t>(page)) + "b" + std::to_string(bank) +
         "map";
}

std::string mappingGroups(bool mpasm, const PageMap& pageMap) {
  // Each key goes to the front of its value's list: a later (higher) key
  // comes first.
  std::map<std::uint16_t, std::deque<MappingKey>> groups;
  // With {8, 1} and {12, 1} both at 0x40, the list for 0x40 becomes page 12, then page 8.
  for (const auto& [key, value] : pageMap)
    groups[value].push_front(key);
  std::string out;
  for (const auto& [value, keys] : groups) {
    if (!mpasm)
      for (const MappingKey& key : keys)
        appendInstruction(out, ".extern", mappingVariable(key));
    appendInstruction(out, "movlw", "0x" + common::hex(2, value));
    // movwf leaves W unchanged, so one movlw serves every store of the group.
    for (const MappingKey& key : keys)
      appendInstruction(out, "movwf", mappingVariable(key));
  }
  return out;
}

std::string mappingBlock(const std::vector<std::string>& labels, const PageMap& pageMap) {
  std::string out;
  appendStatement(out, ".section Mapping");
  for (const std::string& label : labels)
    appendStatement(out, ".public " + label);
  // The labels stand together ahead of the first instruction, so each marks the same entry point.
  for (const std::string& label : labels)
    appendLine(out, label);
  out += mappingGroups(false, pageMap);
  appendStatement(out, "return");
  appendLine(out, "");
  return out;
}

std::vector<std::size_t> mappedVariants(const RavivoModule& board, std::size_t variantsGiven,
                                        std::size_t k) {
  // Testing for more than 1 first keeps a zero or negative count away from the cast. On a board of
  // two variants with one given, k = 1 yields {1, 2}.
  if (board.variantCount > 1 && variantsGiven < static_cast<std::size_t>(board.variantCount))
    return {k, k + 1};
  return {k};
}

std::string mappingFileName(const RavivoModule& board, std::size_t k) {
  return numbered(board, "mapping", k) + ".asm";
}

std::vector<std::string> mappingFileNames(const RavivoModule& board, std::size_t variantsGiven,
                                          std::size_t k) {
  std::vector<std::string> out;
  for (const std::size_t variant : mappedVariants(board, variantsGiven, k))
    out.push_back(mappingFileName(board, variant));
  return out;
}

std::vector<std::string> mappingLabels(const RavivoModule& board, std::size_t variantsGiven,
                                       std::size_t k) {
  std::vector<std::string> out;
  for (const std::size_t variant : mappedVariants(board, variantsGiven, k))
    out.push_back(numbered(board, "Mapping", variant));
  return out;
}

} // namespace vornale::tools::loxwen
