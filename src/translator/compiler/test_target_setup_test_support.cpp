#include "translator/compiler/test_target_setup.hpp"

#include "object/nut/options.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/hex_format.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/compiler_config_build.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::test_target {

using cg::test_targets::PairClass;
using cg::test_targets::PairReg;
using common::BitSize;
using common::StorageSize;
using common::options::Qualifier;
using Options = cg_state_test::TestOptions;
using C = ConfigTypes<Target>;

TargetTypeConfig<NoAnnotation> testTypeConfig() {
  const auto mem = [](Qualifier q) {
    return memory<NoAnnotation>(q, BitSize{16}, BitSize{16}, 16, segmentSize64K);
  };
  const translator::target::nut::NutOptions options;
  return newTargetTypeConfig<NoAnnotation, translator::target::nut::CPU>(
      typeConfig32, {mem(Qualifier::Plain)}, {mem(Qualifier::PlainFunction)}, useFirstMemory,
      useFirstMemory, useFirstMemory, {}, {}, BitSize{8},
      [](const translator::target::nut::NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, NoAnnotation{});
}

TargetTypeConfig<NoAnnotation> memoriesTypeConfig(TypeConfiguration sizes, bool plainMemories) {
  const auto mem = [](Qualifier q, std::int64_t stored, std::int64_t grammar) {
    return memory<NoAnnotation>(q, BitSize{stored}, BitSize{grammar}, 16, segmentSize64K);
  };
  std::vector<Memory<NoAnnotation>> data{mem(Qualifier::Far, 32, 24), mem(Qualifier::Near, 8, 8)};
  if (plainMemories)
    data.insert(data.begin(), mem(Qualifier::Plain, 16, 16));
  const translator::target::nut::NutOptions options;
  return newTargetTypeConfig<NoAnnotation, translator::target::nut::CPU>(
      sizes, data, {mem(Qualifier::PlainFunction, 16, 16), mem(Qualifier::FarFunction, 24, 24)},
      useFirstMemory, useFirstMemory, useFirstMemory, {}, {}, BitSize{8},
      [](const translator::target::nut::NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, NoAnnotation{});
}

assembler::AsConfig<PairReg> testAsConfig() {
  assembler::AsConfig<PairReg> config{};
  config.hexAddressFormat = assembler::makeHexFormat(16);
  config.endian = clang::Endian::LittleEndian;
  return config;
}

std::shared_ptr<const TestConfig> buildTestConfig(const TestSetup& setup) {
  using Instr = cg_state_test::Instr<std::string>;
  std::map<BitSize, C::DataBuilder> builders;
  for (const std::int64_t bits : {8, 16})
    builders.emplace(BitSize{bits}, [bits](const std::vector<expr::Expr>& values) {
      return Instr{"d" + std::to_string(bits), std::vector<std::string>(values.size(), "e")};
    });
  return newCompilerConfig<Target>(
      setup, Options{"built"}, testAsConfig(),
      [](const assembler::Directive&) {
        return Instr{"wrapped", {}};
      },
      [](const Instr&) { return std::optional<assembler::Directive>{}; }, builders, Alignment{1},
      7);
}

TestSetup testTargetSetup() {
  TestSetup s{};
  s.setupTargetTypeConfig = [](const Options&, NoAnnotation) { return testTypeConfig(); };
  s.setupPlacement = [](const Options&, const assembler::AsConfig<PairReg>& asConfig,
                        const C::TypeConfig& types) {
    return newPlacement<C::AsmInstr>(0, asConfig, types);
  };
  s.setupStackConfig = {};
  s.setupStandardAlignment = Alignment{2};
  s.setupStackReturnSize = std::nullopt;
  s.setupNativeSize = StorageSize{2};
  s.setupMayLoadWithWiderSizeThan = [](StorageSize) { return false; };
  s.setupAcceptVolatileAsg = [](BitSize, const C::Tree&) { return true; };
  s.setupShrinkIntSize = noShrinkIntSize;
  s.setupUseNegate = [](const Options&, BitSize) { return true; };
  s.setupRegisterVariableClasses = [](const std::optional<std::pair<PairReg, std::int64_t>>&,
                                      BitSize,
                                      const Type&) { return std::vector<PairClass>{PairClass::S}; };
  s.setupRegisterValuePreservingSize = notRegisterValuePreserving;
  s.setupRegInfo = [](const Options&) -> C::RegModel {
    // Each register is its own target register.
    return cg::newRegisterInfo<PairClass, PairReg, std::string, C::TargetRegisters>(
        cg::test_targets::PairTarget::registers(), cg::test_targets::PairTarget::classDefs(), {},
        [](const PairReg& part) { return std::vector<PairReg>{part}; });
  };
  s.setupBursTables = [](const Options&, const C::Body&) { return cg::BursTables<Target>{}; };
  s.setupExpandSwitch = [](const lowil::SwitchHelpers<std::string, C::AsmInstr>&,
                           const std::string&, const XSwitchData<Label>&) {
    return std::vector<assembler::ResultASI<C::AsmInstr>>{};
  };
  s.setupBranches = [](const Options&, const C::TypeConfig&) {
    return lowil::Branch<BranchTypesOf<Target>>{};
  };
  s.setupTargetSymbols = {};
  s.setupCallingConvention = [](const Options&, const C::ConfigPtr&, const QualType&,
                                const std::optional<FunctionDecl>&) { return C::Convention{}; };
  s.setupCallingConventionUpgrade = noCallingConventionUpgrade<Target>;
  s.setupCallFrameStyle = ParamCallFrameStyle::PushCallFrame;
  s.setupFunctionPrelude = [](const Options&, const C::ConfigPtr&) -> FunctionPrelude<Target> {
    return [](const CGFunction<Target>&) {
      return PreludePair<Target>{
          [](CGState<Target>&, CState<Target>&) {}, [](CGState<Target>&, CState<Target>&) {}, {}};
    };
  };
  s.setupLowerOpAdr = [](const std::string& op) { return op; };
  s.setupRaiseOpAdr = [](const std::string& op) { return op; };
  s.setupStepper = [](const Options&, const std::vector<C::CodeInstr>&, const int& state) {
    return state;
  };
  s.setupTargetSpill = [](const Options&) -> C::TargetSpill {
    return [](const PairReg&, const cg::SpillLocation<PairReg>&) {
      return [](CGState<Target>&, CState<Target>&) {
        return std::pair{Fill<Target>{[](CGState<Target>&, CState<Target>&) {}},
                         std::vector<std::pair<cg::StackRegionIdent, StorageSize>>{}};
      };
    };
  };
  s.setupSpillRegAlts = noSpillRegAlts<PairClass, Options>;
  s.setupIntrinsics = [](const Options&) { return std::vector<il::Intrinsic<PairReg>>{}; };
  s.setupByReferenceStyle = noByReference();
  s.setupFramePointerVLA = std::nullopt;
  s.setupSwitchStrategyCost = {
      [](common::options::SwitchStrategy, BitSize, std::int64_t count) { return count; },
      [](const expr::Expr& e) { return e; }};
  s.setupRtAttributes = [](const Options&, const std::set<std::string>&) {
    return std::vector<RTAttr>{};
  };
  s.setupNaturalIntSize = BitSize{16};
  s.setupJmpBufSize = [](const Options&) { return StorageSize{8}; };
  s.setupShortStackLimits = {};
  s.setupStackFrameLimit = StorageSize{256};
  s.setupBreakoutCombinator = std::nullopt;
  s.setupIndexing = noFullIndexing;
  s.setupAcceptRegisterIndexAddressing = noAcceptRegisterIndexAddressing;
  s.setupDebugLocation = [](PassStyle, const PairReg&) {
    return file::dwarf::DwarfExpr<std::uint64_t>({});
  };
  s.setupInitialRegisterCFI = {};
  s.setupSameMemorySpace = noPromoteMemorySpace;
  s.setupDerefAddressSpaceConversion = noDerefAddressSpaceConversion<Options>;
  s.setupLoadConstAsRefStaticVar = noLoadConstAsRefStaticVar<C::TypeConfig>;
  s.setupGoInfo = [](const Options&) {
    return go::GOInfo<PairReg>{[](go::AddressKind, const C::Tree&, const ArraySize&, StorageSize) {
                                 return std::optional<QualType>{};
                               },
                               [](BitSize, const IntSet&) { return false; }};
  };
  s.setupInstrInfo = [](const Options&, const C::TypeConfig&, const int&) {
    return ebk::InstrInfo<Target>{};
  };
  s.setupInlineAssembler = cg_state_test::helpers().inlineAssembler;
  s.setupSmallShiftType = std::nullopt;
  s.setupRegvarBackoffTuning = std::nullopt;
  s.setupCodeModelFunction = std::nullopt;
  s.setupDataModelFunction = std::nullopt;
  s.setupPermittedStackGarbage = std::nullopt;
  s.setupTemporaryToGarbage = false;
  s.setupPredefined = [](const Options&) { return std::vector<std::string>{}; };
  s.setupImplementByCCall = implementFloatByCCall<FunctionDecl, PairReg, il::VarIdentSSA>;
  s.setupLiftParameterTree = noLiftParameterTree<C::Tree>;
  s.setupAcceptDecrementCompare = std::nullopt;
  s.setupCustomDataDirective = noCustomDataDirective<C::AsmInstr, Options, C::TypeConfig>;
  s.setupRelocOperatorNarrow = noRelocOperatorNarrow;
  return s;
}

} // namespace vornale::translator::compiler::test_target

VORNALE_TEST_TARGET_CONFIG_INSTANCE();
