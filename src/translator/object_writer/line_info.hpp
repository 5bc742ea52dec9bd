#pragma once
// The .debug_line section of an object: one DWARF 5 line-number unit in the
// 32-bit format covering the object's code fragments. The header lists the
// compilation directory and the further directories, then the unit's primary
// source file as file 0 and every distinct source file of the code in name
// order from file 1 (each in directory 0, no timestamps or sizes); the line
// program follows.

#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/put_state.hpp"
#include "file/dwarf/write_support.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "translator/assembler/node.hpp"
#include "translator/object_writer/line_program.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

inline constexpr std::uint16_t debugLineVersion = 5;

// The operand counts of standard opcodes 1 to 12.
inline constexpr std::array<std::uint8_t, 12> standardOpcodeLengths = {0, 1, 1, 1, 1, 0,
                                                                       0, 0, 0, 0, 0, 1};

template <typename Instr>
using SectionFragment =
    std::pair<const translator::assembler::Section<translator::assembler::OpCode<Instr>>*,
              const translator::assembler::Fragment<translator::assembler::OpCode<Instr>>*>;

// The file table: the distinct non-empty source file names of the items of
// the code fragments, in ascending order.
template <typename Instr>
std::vector<FileEntry> lineFileTable(const std::vector<SectionFragment<Instr>>& codeFragments) {
  namespace a = translator::assembler;
  std::set<std::string> names;
  for (const auto& [section, fragment] : codeFragments)
    for (const auto& item : fragment->fragmentNodes) {
      if (std::holds_alternative<a::AltNodeEarly<Instr>>(item))
        continue;
      std::string name = a::nodePosition(a::sNode(item)).posFile;
      if (!name.empty())
        names.insert(std::move(name));
    }
  std::vector<FileEntry> out;
  for (const auto& name : names)
    out.push_back(FileEntry{name, PathIndex{0}, 0, 0});
  return out;
}

namespace line_info_detail {

template <typename State> void string(State& s, const std::string& text) {
  s.putString(text);
  s.putWord8(0);
}

template <typename State> void uleb(State& s, std::uint64_t v) {
  encodeULEB128(s, common::integerFromUint64(v));
}

// The byte-order writers of the finisher; only little and big endian.
inline WordWriters finisherWords(translator::clang::Endian endian) {
  using translator::clang::Endian;
  if (endian != Endian::LittleEndian && endian != Endian::BigEndian)
    common::internalError(".debug_line: the target byte order is neither little nor big endian");
  return wordWriters(endian);
}

} // namespace line_info_detail

// .debug_line: the header with zero length fields, the directory and file
// tables and the line program of every TEXT fragment in order; the finisher
// fills in unit_length and header_length without changing the size, so the
// offsets recorded while building stay valid. The header's address size is
// the width of the addresses the program's DW_LNE_set_address carry.
template <typename State, typename R, typename Runner, typename SectionRecord, typename Instr>
auto writeLineInfo(const translator::assembler::AsConfig<R>& config, const Runner& run,
                   const std::string& compilationDirectory,
                   const std::vector<std::string>& furtherDirectories,
                   const std::string& primarySource,
                   const std::vector<SectionFragment<Instr>>& sectionsAndFragments,
                   const SectionRecord& record) {
  using namespace line_info_detail;
  std::vector<SectionFragment<Instr>> code;
  for (const auto& pair : sectionsAndFragments)
    if (pair.first->sectionType == common::SectionType::TEXT)
      code.push_back(pair);
  const std::vector<FileEntry> files = lineFileTable<Instr>(code);
  FileMap fileMap;
  for (std::size_t i = 0; i < files.size(); ++i)
    fileMap.emplace(files[i].feFilePath, static_cast<std::int64_t>(i + 1));
  const auto segmentByte = static_cast<std::uint8_t>(config.segmentSize.unBitSize >> 3);
  const auto& dwarf = config.dwarfConfig;

  std::uint8_t addressByte = 0;
  auto written = run(record, [&](State& s) {
    addressByte = static_cast<std::uint8_t>(s.addressStorageSize().unStorageSize);
    s.putWord32(0);
    s.putWord16(debugLineVersion);
    s.putWord8(addressByte);
    s.putWord8(segmentByte);
    s.putWord32(0);
    s.putWord8(dwarf.dwMinInstrLen);
    s.putWord8(dwarf.dwMaxOpInstr);
    s.putWord8(1); // default_is_stmt
    s.putWord8(static_cast<std::uint8_t>(dwarf.dwLineBase));
    s.putWord8(dwarf.dwLineRange);
    s.putWord8(lineOpcodeBase);
    for (const std::uint8_t length : standardOpcodeLengths)
      s.putWord8(length);
    s.putWord8(1); // one directory entry format: the path as a string
    uleb(s, 1);
    uleb(s, 8);
    uleb(s, 1 + furtherDirectories.size());
    string(s, compilationDirectory);
    for (const auto& directory : furtherDirectories)
      string(s, directory);
    s.putWord8(4); // path, directory index, timestamp, size
    for (const std::uint64_t v : {1, 8, 2, 15, 3, 15, 4, 15})
      uleb(s, v);
    uleb(s, 1 + files.size());
    string(s, primarySource);
    for (const std::uint64_t v : {0, 0, 0})
      uleb(s, v);
    for (const FileEntry& file : files) {
      string(s, file.feFilePath);
      encodeULEB128(s, common::integerFromInt64(file.fePathIndex.unPathIndex));
      encodeULEB128(s, common::integerFromInt64(file.feTimestamp));
      encodeULEB128(s, common::integerFromInt64(file.feSize));
    }
    const std::uint64_t headerEnd = s.getOffset();
    for (const auto& [section, fragment] : code)
      for (const LineInstruction& instr : fragmentProgram(config, fileMap, *fragment))
        encodeInstr(s, instr);
    return std::pair<std::uint64_t, std::uint64_t>{headerEnd, s.getOffset()};
  });

  const auto [headerEnd, total] = written.result;
  auto finisher = [endian = config.endian, headerEnd, total, addressByte,
                   segmentByte](const common::Bytes& bytes) {
    const WordWriters words = finisherWords(endian);
    if (bytes.size() < 12)
      common::internalError(".debug_line: a unit without its header");
    return words.word32(static_cast<std::uint32_t>(total - 4)) + words.word16(debugLineVersion) +
           static_cast<char>(addressByte) + static_cast<char>(segmentByte) +
           words.word32(static_cast<std::uint32_t>(headerEnd - 12)) + bytes.substr(12);
  };
  using Relocation = typename decltype(written.relocations)::value_type;
  return DebugSectionContents<Relocation, SectionRecord>{
      std::move(finisher), std::move(written.bytes), std::move(written.relocations),
      std::move(written.sectionRecord)};
}

} // namespace vornale::file::dwarf
