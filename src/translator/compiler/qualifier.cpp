#include "translator/compiler/qualifier.hpp"

namespace vornale::translator::compiler {

using common::options::Qualifier;

const std::set<Qualifier>& acceptedQualifiers() {
  static const std::set<Qualifier> qualifiers{
      Qualifier::Plain,  Qualifier::Near,     Qualifier::Far,       Qualifier::Far24,
      Qualifier::Huge,   Qualifier::ZPage,    Qualifier::Tiny,      Qualifier::Chip,
      Qualifier::Data16, Qualifier::Data20,   Qualifier::Data32,    Qualifier::TinyFlash,
      Qualifier::Flash,  Qualifier::FarFlash, Qualifier::HugeFlash, Qualifier::VRAM};
  return qualifiers;
}

const std::set<Qualifier>& acceptedFunQualifiers() {
  static const std::set<Qualifier> qualifiers{Qualifier::BankedFunction, Qualifier::NearFunction,
                                              Qualifier::FarFunction, Qualifier::NonBankedFunction};
  return qualifiers;
}

} // namespace vornale::translator::compiler
