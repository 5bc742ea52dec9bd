/*
 * Turns a C type name, given as a list of specifiers and a list of pointer declarators, into a
 * debugger type. `resolveTypeName` sorts the specifiers into qualifiers, basic words and names.
 * Basic words are looked up in a fixed table, while a typedef name or tag is looked up in the
 * loaded program, with the target's own typedefs as the fallback. The type found gets the
 * qualifiers and is then wrapped in one pointer for each declarator. A list that mixes words with
 * names, or that has neither, is an invalid type name.
 */
#include "debugger/expression/typing/tree_builder_type_names.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_type_lookup.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {

namespace {

namespace c = translator::compiler;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using TypePart = c::XType<TypeAnnotation>;
using WordList = std::vector<std::string>;

// A type proper of the table; int and unsigned take the run's int width in
// place of the width they hold here.
struct BasicType {
  TypePart part;
  bool ofIntWidth = false;
};

// The accepted word combinations, each with its words sorted, to the type
// they denote. No combination belongs to two types.
const std::map<WordList, BasicType>& acceptedSpecifierCombinations() {
  // Built once, on first use. Sorting the words of a key makes their order irrelevant: `long
  // unsigned int` and `unsigned long int` both become int, long, unsigned. Repetition still
  // counts, so `long long` and `long` are different keys.
  static const std::map<WordList, BasicType> table = [] {
    std::map<WordList, BasicType> sorted;
    const auto accept = [&](const BasicType& type,
                            std::initializer_list<std::string_view> combinations) {
      for (const std::string_view combination : combinations) {
        std::istringstream text{std::string(combination)};
        WordList words;
        for (std::string word; text >> word;)
          words.push_back(word);
        std::ranges::sort(words);
        // `emplace` keeps the first type for a key, so a combination listed a second time would be
        // ignored without notice.
        sorted.emplace(std::move(words), type);
      }
    };
    const auto signedOf = [](std::int64_t bits, IntegerKind kind) {
      return TypePart{c::Signed{common::BitSize{bits}, kind, std::nullopt}};
    };
    const auto unsignedOf = [](std::int64_t bits, IntegerKind kind) {
      return TypePart{c::Unsigned{common::BitSize{bits}, kind, std::nullopt}};
    };
    const auto floatOf = [](std::int64_t bits, FloatKind kind) {
      return TypePart{c::Float{common::BitSize{bits}, kind, std::nullopt}};
    };
    // Plain `char` is an unsigned 8-bit type here, yet keeps a kind of its own, apart from
    // `unsigned char`.
    accept({unsignedOf(8, IntegerKind::IntegerChar_U)}, {"char"});
    accept({TypePart{c::Void{}}}, {"void"});
    accept({unsignedOf(8, IntegerKind::IntegerUChar)}, {"unsigned char"});
    accept({signedOf(8, IntegerKind::IntegerSChar)}, {"signed char"});
    accept({signedOf(16, IntegerKind::IntegerShort)},
           {"short", "signed short", "short int", "signed short int"});
    accept({unsignedOf(16, IntegerKind::IntegerUShort)}, {"unsigned short", "unsigned short int"});
    // The width 0 is only a placeholder. `basicType` replaces it whenever `ofIntWidth` is set, so
    // an entry with width 0 must set that flag too.
    accept({signedOf(0, IntegerKind::IntegerInt), true}, {"int", "signed", "signed int"});
    accept({unsignedOf(0, IntegerKind::IntegerUInt), true}, {"unsigned", "unsigned int"});
    // The width of long is fixed at 32 bits and does not follow the target, unlike that of int.
    accept({signedOf(32, IntegerKind::IntegerLong)},
           {"long", "signed long", "long int", "signed long int"});
    accept({unsignedOf(32, IntegerKind::IntegerULong)}, {"unsigned long", "unsigned long int"});
    accept({signedOf(64, IntegerKind::IntegerLongLong)},
           {"long long", "signed long long", "long long int", "signed long long int"});
    accept({unsignedOf(64, IntegerKind::IntegerULongLong)},
           {"unsigned long long", "unsigned long long int"});
    accept({floatOf(32, FloatKind::FloatingPointFloat)}, {"float"});
    accept({floatOf(64, FloatKind::FloatingPointDouble)}, {"double"});
    accept({floatOf(64, FloatKind::FloatingPointLongDouble)}, {"long double"});
    accept({TypePart{c::Bool{}}}, {"_Bool"});
    return sorted;
  }();
  return table;
}

// The specifier list split by kind, each part in the order written.
struct SplitSpecifiers {
  c::QualifierSet qualifiers;
  WordList words;
  // Points into the list given to `split`, which must outlive this object.
  std::vector<const SpecifierQualifier*> names;
};

// Words keep their order and repetitions, which the type's name and the lookup need; qualifiers go
// into a set, where a repeated one has no effect. Whatever is neither a qualifier nor a basic word
// counts as a name.
SplitSpecifiers split(const std::vector<SpecifierQualifier>& specifiers) {
  SplitSpecifiers parts;
  for (const SpecifierQualifier& specifier : specifiers)
    std::visit(common::overloaded{
                   [&](const BasicQualifier& q) { parts.qualifiers.insert(q.qualifier); },
                   [&](const BasicSpecifier& s) { parts.words.push_back(s.word); },
                   [&](const auto&) { parts.names.push_back(&specifier); },
               },
               specifier);
  return parts;
}

std::string joinedWords(const WordList& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty())
      text += ' ';
    text += word;
  }
  return text;
}

// The basic type of the words, named as they are written, or nothing when
// they form no accepted combination.
std::optional<TypePart> basicType(const TreeBuilderEnv& env, const WordList& words) {
  // Sorts a copy for the lookup, because the order as written is still needed for the type's own
  // name.
  WordList sorted = words;
  std::ranges::sort(sorted);
  const auto& table = acceptedSpecifierCombinations();
  const auto found = table.find(sorted);
  if (found == table.end())
    return std::nullopt;
  // A copy, since the name and width set below belong to this one request and the table is shared.
  TypePart part = found->second.part;
  const bool ofIntWidth = found->second.ofIntWidth;
  // For `long unsigned` the table gives the 32-bit unsigned type and the name becomes "long
  // unsigned", as typed. On a target with a 16-bit int, `unsigned` gets the width 16 in place of
  // 0. Void and `_Bool` hold no name or width and are left as they are.
  const auto named = [&](auto& number) {
    number.ownName = joinedWords(words);
    if (ofIntWidth)
      number.size = common::BitSize{env.conversions().intSize()};
  };
  std::visit(common::overloaded{
                 [&](c::Signed& number) { named(number); },
                 [&](c::Unsigned& number) { named(number); },
                 [&](c::Float& number) { named(number); },
                 [](auto&) {},
             },
             part);
  return part;
}

// The type proper that the parser's tag stands for: the tag by name, with
// no identity, constants or underlying type.
TypePart taggedType(const TaggedName& tagged) {
  const c::Tag tag{c::TagIdent{0}, tagged.name};
  switch (tagged.keyword) {
  case TagKeyword::Struct: return c::Struct{tag};
  case TagKeyword::Union: return c::Union{tag};
  case TagKeyword::Enum: return c::Enum<TypeAnnotation>{tag, {}, std::nullopt};
  }
  // Reached only for a value outside the three enumerators; it gives every path a return value.
  return c::Struct{tag};
}

// The target's own size_t and ptrdiff_t, which every session knows, with
// or without a program; nothing for any other name.
std::optional<kernel::FoundType> targetTypedef(const TreeBuilderEnv& env, const std::string& name) {
  // The order of `targetTypedefNames` matters: its first name must be that of `size_t_` and its
  // second that of `ptrdiff_t_`.
  const TypeSystem& types = env.typeSystem();
  const DQT* type = name == targetTypedefNames[0]   ? &types.size_t_
                    : name == targetTypedefNames[1] ? &types.ptrdiff_t_
                                                    : nullptr;
  if (!type)
    return std::nullopt;
  // Passes on only the type proper and its annotation; the qualifiers come from the specifiers
  // that the user wrote.
  return kernel::FoundType{type->rawTypePart, type->rawAnnotation};
}

// The one typedef name or tag, found in the loaded program, or the target's
// own typedef of that name; nothing for any other list of names.
std::optional<kernel::FoundType> lookUpName(const TreeBuilderEnv& env,
                                            const std::vector<const SpecifierQualifier*>& names) {
  // Two names in one specifier list, such as two typedef names, do not form a type.
  if (names.size() != 1)
    return std::nullopt;
  const auto& info = env.debugInfo();
  if (const auto* typedefName = std::get_if<TypedefSpecifier>(names.front())) {
    // The program's own typedef takes precedence, so a program that defines `size_t` itself gets
    // its own definition. The target's is used when there is no program or the program does not
    // know the name.
    if (info)
      if (auto found = kernel::knownTypedefName(*info, env.scope(), typedefName->name))
        return found;
    return targetTypedef(env, typedefName->name);
  }
  // Tags exist only in a program, so without one there is no fallback for them.
  if (!info)
    return std::nullopt;
  // Relies on `split` putting only typedef names and tags into the list; `std::get` would throw
  // for any other kind of specifier.
  const auto& tagged = std::get<TaggedSpecifier>(*names.front()).tagged;
  return kernel::knownTaggedType(*info, env.scope(), taggedType(tagged));
}

std::string invalidTypeName(const std::vector<SpecifierQualifier>& specifiers,
                            const std::vector<AbstractDeclarator>& declarators) {
  std::string message = "invalid type name ";
  // The whole type name, pointers included, is written as a string literal, so unusual characters
  // in it are escaped.
  common::showStringLiteral(message, typeText(specifiers, declarators));
  return message;
}

} // namespace

std::expected<DQT, std::string>
resolveTypeName(const TreeBuilderEnv& env, const std::vector<SpecifierQualifier>& specifiers,
                const std::vector<AbstractDeclarator>& declarators) {
  const SplitSpecifiers parts = split(specifiers);
  std::optional<std::pair<TypePart, TypeAnnotation>> named;
  // With no names the words must form a basic type. An empty list of words also ends up here and
  // fails, because the table has no empty key.
  if (parts.names.empty()) {
    if (auto basic = basicType(env, parts.words))
      named.emplace(std::move(*basic), InternalQT{});
  } else if (parts.words.empty()) {
    named = lookUpName(env, parts.names);
  }
  if (!named)
    return std::unexpected(invalidTypeName(specifiers, declarators));
  // Checked after the lookup, so for a type name that is both unknown and wrongly qualified the
  // message is about the name.
  if (const auto checked = checkMemoryQualifiers(parts.qualifiers); !checked)
    return std::unexpected(checked.error());
  // The qualifiers of the specifier list belong to the innermost type: in `const int *` the int is
  // const and not the pointer.
  return applyPointerDeclarators(
      declarators, DQT({parts.qualifiers, std::move(named->first), std::move(named->second)}));
}

std::expected<DQT, std::string>
applyPointerDeclarators(const std::vector<AbstractDeclarator>& declarators, DQT base) {
  // Goes from the innermost pointer outwards. For `int * const *` the first round makes a const
  // pointer to int and the second a plain pointer to that. An empty list returns the base
  // unchanged. Only the declarators' qualifiers are checked here; those of `base` are up to the
  // caller.
  for (const AbstractDeclarator& declarator : declarators) {
    if (const auto checked = checkMemoryQualifiers(declarator.qualifiers); !checked)
      return std::unexpected(checked.error());
    base = DQT({declarator.qualifiers, c::Pointer<TypeAnnotation>{std::move(base)}, InternalQT{}});
  }
  return base;
}

} // namespace vornale::debugger::expression
