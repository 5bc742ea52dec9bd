/*
 * Works in two passes over the inputs: the first classifies each path and reads its file into
 * memory, the second decodes those bytes. Decoded objects go through checkedObject, so a refusal
 * by the decoder and one by the checks look the same to the caller. A format error fills its
 * input's own element and the loop goes on, while a failed read or an unknown extension ends the
 * whole load.
 */
#include "linker/inputs/link_inputs.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "linker/inputs/input_classification.hpp"
#include "linker/inputs/object_checks.hpp"

namespace vornale::translator::linker {

using file::elf::TUIndex;

namespace {

enum class InputKind : std::uint8_t { Object, Archive };

struct OpenedInput {
  InputKind kind;
  TUIndex number;
  std::string path;
  common::Bytes bytes;
};

InputKind inputKind(const std::string& path) {
  const std::string extension = lowerCaseExtension(path);
  // Only the last extension counts: "crt0.a.o" is an object, and so is "dir.a/start.o".
  if (extension == ".a")
    return InputKind::Archive;
  if (extension == ".o")
    return InputKind::Object;
  common::internalError("loadLinkInputs: neither an object nor an archive: " + path);
}

} // namespace

std::expected<file::elf::ELFObject, std::string>
checkedObject(const file::elf::ObjectTarget& target,
              std::expected<file::elf::ELFObject, std::string> decoded) {
  if (!decoded)
    return decoded;
  if (auto fault = malformedObject(*decoded, target.relocationFieldBytes))
    return std::unexpected(std::move(*fault));
  return decoded;
}

TUIndex objectFileIndex(const ObjectFile& input) {
  // An object carries its number itself, because the decoder is given it; an archive's number is
  // stored beside the archive.
  if (const auto* object = std::get_if<ObjObject>(&input))
    return object->object.eo_tuIndex;
  return std::get<ObjArchive>(input).index;
}

std::vector<std::expected<ObjectFile, std::string>>
loadLinkInputsIn(const std::string& libraryDirectory, const file::elf::ObjectTarget& target,
                 const std::vector<TUIndex>& numbers, const std::vector<std::string>& paths) {
  std::vector<OpenedInput> opened;
  for (std::size_t i = 0; i < numbers.size() && i < paths.size(); ++i) {
    const InputKind kind = inputKind(paths[i]);
    const std::string file =
        kind == InputKind::Archive ? file::archiveLocation(libraryDirectory, paths[i]) : paths[i];
    // The path is kept as given, not as located, so a library found by its bare name is still
    // reported as "libm.a".
    opened.push_back({kind, numbers[i], paths[i], common::readFileBytes(file)});
  }
  std::vector<std::expected<ObjectFile, std::string>> inputs;
  inputs.reserve(opened.size());
  for (const OpenedInput& input : opened) {
    if (input.kind == InputKind::Archive) {
      auto archive = file::decodeArchive(input.path, input.bytes);
      if (archive)
        inputs.emplace_back(ObjArchive{input.number, std::move(*archive)});
      else
        inputs.emplace_back(std::unexpected(std::move(archive.error())));
    } else {
      auto object = checkedObject(
          target, file::elf::decodeObjectCode(target, input.number, input.path, input.bytes));
      if (object)
        inputs.emplace_back(ObjObject{std::move(*object)});
      else
        inputs.emplace_back(std::unexpected(std::move(object.error())));
    }
  }
  return inputs;
}

} // namespace vornale::translator::linker
