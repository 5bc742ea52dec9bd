#pragma once
// The image formats of a link besides the executable (Intel HEX, the
// S-record forms, raw, Commodore PRG, Foenix PGZ, Amiga hunk and Atari
// TOS): one writer that picks the program memories, checks that the format
// can hold them and hands them to the format's encoder.
//
// The program memories are the placed memories whose first section holds
// program bits and that scatter to no other memory, in address order (a
// stable sort by the first address). Every format but raw, PRG and hunk
// refuses program memories that overlap, since their images would overwrite
// each other; raw and PRG take exactly one memory unless
// `--raw-multiple-memories` asks for one file per memory. Every refusal is
// an error text, found before anything is staged, so a refused layout
// leaves no file.

#include "common/bytes.hpp"
#include "common/configuration.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/options/record.hpp"
#include "file/elf/execution_write.hpp"
#include "linker/core/data.hpp"
#include "linker/image/memory_image.hpp"
#include "linker/output/commodore_output.hpp"
#include "linker/output/foenix_output.hpp"
#include "linker/output/hunk_output.hpp"
#include "linker/output/intel_hex.hpp"
#include "linker/output/output_plan.hpp"
#include "linker/output/raw_output.hpp"
#include "linker/output/s_record.hpp"
#include "linker/output/tos_output.hpp"
#include "object/assembler/as_config.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// "memory 'ROM' range ((4096,8191),Nothing,[])": a memory as the overlap
// message names it.
std::string describeMemory(const std::string& name, AddressRange range,
                           const std::optional<MemoryId>& placementParent,
                           const std::vector<Placement>& placementGroups);

// Whether two inclusive ranges share an address; an empty range (last + 1
// = first) shares none.
bool rangesOverlap(AddressRange a, AddressRange b);

std::string overlappingMemoriesError(common::options::OutputFormat format,
                                     const std::vector<std::string>& pairs);
std::string multipleProgramAreasError(common::options::OutputFormat format);
inline constexpr std::string_view noProgramMemoryError =
    "no memory exists that provides program bits";

// The file of program memory `number` (from 1) in per-memory output: the
// output path for the first, else the memory's name in the output's
// directory with the extension ".raw".
std::string memoryFileName(const std::string& outputPath, std::size_t number,
                           const std::string& memoryName);

// The per-memory files of the memories named, in order; or the error that
// a name cannot be a file name (it is empty, "." or "..", or holds a "/" or
// a NUL, so it would leave the output's directory or name none) or that
// two of the files would be one.
std::expected<std::vector<std::string>, std::string>
memoryFileNames(const std::string& outputPath, const std::vector<std::string>& memoryNames);

// Whether a memory holds program bytes of its own (see the top).
template <typename Kind> bool isProgramMemory(const Memory<Kind>& memory) {
  return !memory.m_sections.empty() &&
         memory.m_sections.front().s_header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS &&
         !memory.m_scatterTo;
}

template <typename Kind>
std::vector<Memory<Kind>> programMemories(const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> program;
  for (const Memory<Kind>& memory : memories)
    if (isProgramMemory(memory)) {
      if (!memory.m_range)
        common::internalError("program memory '" + memoryName(memory) + "' has no address range");
      program.push_back(memory);
    }
  std::ranges::stable_sort(program, {},
                           [](const Memory<Kind>& memory) { return memory.m_range->first; });
  return program;
}

// Whether neither memory is the other's placement parent and their ranges
// overlap.
template <typename Kind> bool memoriesOverlap(const Memory<Kind>& x, const Memory<Kind>& y) {
  return x.m_placementParent != y.m_key && y.m_placementParent != x.m_key &&
         rangesOverlap(*x.m_range, *y.m_range);
}

// The texts of the overlapping pairs of the program memories, ordered by the
// first memory, then by the second.
template <typename Kind>
std::vector<std::string> overlappingMemories(const std::vector<Memory<Kind>>& program) {
  const auto describe = [](const Memory<Kind>& memory) {
    return describeMemory(memoryName(memory), *memory.m_range, memory.m_placementParent,
                          memory.m_placementGroups);
  };
  std::vector<std::string> pairs;
  for (std::size_t x = 0; x < program.size(); ++x)
    for (std::size_t y = x + 1; y < program.size(); ++y)
      if (memoriesOverlap(program[x], program[y]))
        pairs.push_back("memory " + describe(program[x]) + " compared to memory " +
                        describe(program[y]));
  return pairs;
}

// Stages the files of the format for the link result, or gives the text of
// why they cannot be written. Reads of the result its placed memories
// `finalMemories`, its symbols by object `symbolMap` (for hunk output) and
// its final symbol table `outputSymbols` (the start and root addresses).
template <typename Core, typename Register, typename Result>
std::expected<void, std::string>
writeOutputFormat(common::StagedFiles& outputs, const common::options::Options<Core>& options,
                  const assembler::AsConfig<Register>& asConfig,
                  const common::Configuration<Core>& configuration,
                  common::options::OutputFormat format, const std::string& path,
                  const std::optional<BoardSupport>& boardSupport, const Result& result) {
  using common::options::OutputFormat;
  using MemoryRecord = typename std::remove_cvref_t<decltype(result.finalMemories)>::value_type;
  if (format == OutputFormat::Mod1File || format == OutputFormat::Mod2File)
    common::internalError("writeOutputFormat: the module format " +
                          std::string(common::enumName(format)) +
                          " is written by the target's module writer");
  const std::vector<MemoryRecord> program = programMemories(result.finalMemories);
  const bool singleMemory = format == OutputFormat::Raw || format == OutputFormat::PRG;
  if (!singleMemory && format != OutputFormat::Hunk)
    if (const std::vector<std::string> pairs = overlappingMemories(program); !pairs.empty())
      return std::unexpected(overlappingMemoriesError(format, pairs));
  const auto symbolValue = [&](const std::string& name) {
    return file::elf::programStartAddress(name, result.outputSymbols);
  };
  const std::optional<std::uint64_t> root = symbolValue(options._optProgramRoot);

  if (singleMemory && options._optRawMultipleMemories) {
    std::vector<std::string> names;
    for (const MemoryRecord& memory : program)
      names.push_back(memoryName(memory));
    const auto files = memoryFileNames(path, names);
    if (!files)
      return std::unexpected(files.error());
    std::vector<Bytes> images;
    for (std::size_t n = 0; n < program.size(); ++n) {
      if (n == 0 && format == OutputFormat::PRG) {
        auto image = dumpCommodoreProgram(options, boardSupport, std::vector{program[n]}, root);
        if (!image)
          return std::unexpected(image.error());
        images.push_back(std::move(*image));
      } else {
        images.push_back(dumpRawProgram(std::vector{program[n]}));
      }
    }
    for (std::size_t n = 0; n < program.size(); ++n)
      outputs.stage((*files)[n], images[n]);
    return {};
  }
  if (singleMemory && program.size() > 1)
    return std::unexpected(multipleProgramAreasError(format));
  if (program.empty())
    return std::unexpected(std::string(noProgramMemoryError));

  const auto start = [&] { return symbolValue(options._optProgramStart); };
  const auto scatter = [&] { return scatterMemories(result.finalMemories); };
  std::expected<Bytes, std::string> image;
  switch (format) {
  case OutputFormat::IntelHex:
    image = dumpIntelHexProgram(
        program, scatter(), start(),
        static_cast<std::uint64_t>(assembler::supported(asConfig.opcodeByteSize)));
    break;
  case OutputFormat::SREC:
  case OutputFormat::S19:
  case OutputFormat::S28:
  case OutputFormat::S37:
    image = dumpSRecordProgram(asConfig.addressSize, configuration.toolArch.toolName, program,
                               scatter(), start(), format);
    break;
  case OutputFormat::Raw: image = dumpRawProgram(program); break;
  case OutputFormat::PRG: image = dumpCommodoreProgram(options, boardSupport, program, root); break;
  case OutputFormat::PGZ:
    image = dumpFoenixProgram(options, asConfig.theArch,
                              static_cast<int>(asConfig.addressSize.unBitSize), program, start());
    break;
  case OutputFormat::Hunk:
    image = dumpHunkProgram(options, result.symbolMap, result.finalMemories);
    break;
  case OutputFormat::TOS: image = dumpTOSProgram(result.finalMemories); break;
  case OutputFormat::Mod1File:
  case OutputFormat::Mod2File: break;
  }
  if (!image)
    return std::unexpected(image.error());
  outputs.stage(path, *image);
  return {};
}

// The writer of an image format in the generic output plan (what
// `GenericWriterMakers::outputFormat` makes).
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
outputFormatWriter(const LinkOptions<Types>& options,
                   const typename Types::TargetConfig& targetConfig,
                   const LinkConfiguration<Types>& configuration,
                   common::options::OutputFormat format, const std::string& path) {
  return [options, &targetConfig, &configuration, format,
          path](common::StagedFiles& outputs,
                const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    return writeOutputFormat(outputs, options, targetConfig, configuration, format, path,
                             inputs.boardSupport, inputs.linkResult.get());
  };
}

} // namespace vornale::translator::linker
