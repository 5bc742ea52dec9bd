/*
 * Chooses the DWARF language code that a compile unit states for its source language.
 */
#include "file/dwarf/tag.hpp"

namespace vornale::file::dwarf {

DW_LANG languageDwarf(common::Language language) {
  switch (language) {
  case common::Language::Assembly: return DW_LANG::DW_LANG_ASSEMBLY;
  case common::Language::C: return DW_LANG::DW_LANG_C99;
  case common::Language::CPP: return DW_LANG::DW_LANG_C_plus_plus_11;
  case common::Language::RPN: return DW_LANG::DW_LANG_RPN;
  }
  // With no default label, a value that matches no case falls out of the switch to here.
  return DW_LANG::Unknown_DW_LANG;
}

} // namespace vornale::file::dwarf
