#pragma once
// Which variant of the run-time library's printf family and scanf family a
// program needs, read from the format strings of its printf-family and
// scanf-family calls, and the uses that decide the variant a program is
// linked with.
//
// Format strings are read as bytes, left to right; a character other than
// '%' is text, a '%' starts a conversion. No conversion is rejected: any
// character ends one.
//
// A printf conversion is: flags ("-+0# ", any number, so a '0' right after
// the '%' is a flag), width digits, a precision ('.' and at least one digit;
// a '.' without a digit after it is the conversion character), one length
// ("hh", "ll" or one of "lLhjzt") and one conversion character of any kind
// ('*' and '%' among them). Its level: a float letter of "fFeEgGaA"
// gives PrintFloat, else the length "ll" PrintNoFloat, else a
// flag, width or precision PrintMedium, else PrintReduced.
//
// A scanf conversion is: one '*' (suppression), width digits, one length
// ("hh", "ll" or one of "hljztL") and one conversion character of any kind;
// after '[' a scan set runs up to and including the first ']' after it (so
// "[]" and "[^]" are whole sets), or to the end of the string, and is never
// searched for '%'. Its level: a float letter of "aAfFeEgG" gives
// ReadFloat, else the length "ll" ReadNoFloat, else ReadMedium.
//
// A string that ends inside a conversion (after the '%', before the
// conversion character) counts that conversion by what was parsed of it:
// the length "ll" gives PrintNoFloat or ReadNoFloat; else, in printf, a
// flag, width or precision gives PrintMedium; else the family's lowest
// variant (PrintReduced, ReadMedium). So the level of a string never drops
// when more text is appended to it.

#include "object/formatter.hpp"

#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

// The least printf variant that serves every conversion of `format`, the
// greatest of their levels; absent when `format` holds no '%'.
std::optional<Formatter> classifyPrint(std::string_view format);

// The least scanf variant that serves every conversion of `format`; absent
// when `format` holds no '%'.
std::optional<Formatter> classifyRead(std::string_view format);

// The variant a format string of the kind "printf" or "scanf" (exactly,
// case-sensitively) needs, the family's lowest when the string holds no
// conversion; absent for every other kind.
std::optional<Formatter> classifyFormatter(std::string_view kind, std::string_view format);

// Of the (use, variant) pairs of a program, the pairs whose variant is the
// greatest of its family: first those of the printf family, then those of
// the scanf family, each in descending order of use. A use that needs a
// lower variant as well is listed once.
template <typename Entry>
std::vector<std::pair<Entry, Formatter>>
finalizeFormatters(const std::set<std::pair<Entry, Formatter>>& uses) {
  std::optional<Formatter> printChoice;
  std::optional<Formatter> readChoice;
  for (const auto& [entry, variant] : uses) {
    std::optional<Formatter>& choice = printFormatter(variant) ? printChoice : readChoice;
    if (!choice || *choice < variant)
      choice = variant;
  }
  std::vector<std::pair<Entry, Formatter>> kept;
  for (const std::optional<Formatter>& choice : {printChoice, readChoice})
    if (choice)
      for (auto use = uses.rbegin(); use != uses.rend(); ++use)
        if (use->second == *choice)
          kept.push_back(*use);
  return kept;
}

} // namespace vornale::translator::compiler
