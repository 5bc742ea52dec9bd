/*
 * Pins down the configuration record and the test target's description field by field. One test
 * fills a record by hand with recognisable answers and reads them back, calling the functions and
 * forcing the lazy values. Another reads the defaults of the shared test description, which other
 * tests adjust before building a configuration. The last checks that the default
 * calling-convention upgrade passes its configuration through untouched. The hand-filled record
 * from directConfig serves all three, as the subject, as an argument, and as the object whose
 * identity must survive.
 */
#include "translator/compiler/compiler_config.hpp"

#include "common/show.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/hex_format.hpp"
#include "translator/compiler/il/tree/tree_test_support.hpp"
#include "translator/compiler/test_target_setup.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::compiler_config_record_test {
namespace {

using cg::test_targets::PairClass;
using cg::test_targets::PairReg;
using common::BitSize;
using common::StorageSize;
using common::options::Qualifier;
using test_target::Target;
using test_target::TestConfig;
using test_target::TestSetup;
using C = ConfigTypes<Target>;
using Instr = cg_state_test::Instr<std::string>;

// Wraps a finished value for the fields that are computed on first use. The value is captured by
// copy, so the result does not depend on the argument's lifetime.
template <typename V> common::Lazy<V> ready(V value) {
  return common::Lazy<V>([value] { return value; });
}

// Sets just the hex format and leaves the rest value-initialised; it is enough to build the
// placements in this document.
assembler::AsConfig<PairReg> asConfig() {
  assembler::AsConfig<PairReg> config{};
  config.hexAddressFormat = assembler::makeHexFormat(16);
  return config;
}

// These two names live at namespace scope, so the captureless lambdas in directConfig can return
// them.
const QualType& intType = type_test::intType;
const QualType doubleType = il::tree_test::doubleType;

// A constant tree of int type. Different values give trees that can be told apart, so leaf(21)
// serves as a recognisable answer while leaf(0) is a plain argument.
C::Tree leaf(std::int64_t value) {
  return il::pattern::LoadConst<
      il::TreeAttribute<FunctionDecl, PairReg, QualType, il::VarIdentSSA>>(intType,
                                                                           expr::Value{value});
}

// Every field given a value or a function whose answer tells it apart.
TestConfig directConfig() {
  // Shared by the type configuration field and the placement, so both describe the same types. The
  // designated initialisers below must follow the declaration order of the record. A field left
  // out may compile silently with its default, so a new field has to be added here and in the
  // read-back test by hand. Fields of like type get different numbers, such as 10, 11 and 12 for
  // the three type sizes, so that swapping two of them is noticed.
  const auto types = test_target::testTypeConfig();
  return TestConfig{
      .stackConfig = {{cg::StackIdent::CStack,
                       Alignment{2},
                       std::nullopt,
                       {cg::StackRegionIdent::AutoArea},
                       StorageSize{0}}},
      .cendian = clang::Endian::BigEndian,
      .standardAlignment = Alignment{4},
      .stackAlignment = ready(Alignment{2}),
      .stackReturnSize = [](Qualifier) { return BitSize{5}; },
      .ccoptions = {"direct"},
      .targetTypeConfig = ready(types),
      .acceptMulDiv = [](BitSize b) { return b.unBitSize == 7; },
      .placement = ready(newPlacement<Instr>(0, asConfig(), types)),
      .alignType = [](const RecordInfos<QualType>&, const QualType&) { return Alignment{8}; },
      .storageSizeOf = storageSizeOf,
      .bitSize = bitSize,
      .sizeOf = [](std::string_view, const RecordInfos<QualType>&,
                   const QualType&) { return StorageSize{9}; },
      .typeSize = [](std::string_view, const QualType&) { return BitSize{10}; },
      .typeSizeGrammar = [](std::string_view, const QualType&) { return BitSize{11}; },
      .typeSizeGrammarSafe = [](std::string_view,
                                const QualType&) { return std::optional<BitSize>{12}; },
      .integerSizes = ready(std::vector<BitSize>{BitSize{8}, BitSize{16}}),
      .normType = [](const QualType&) { return doubleType; },
      .acceptedIntToFloat = acceptedIntToFloat,
      .sameBitfieldUnit = [](const QualType&, const QualType&) { return true; },
      .registerVariableClasses = [](const std::optional<std::pair<PairReg, std::int64_t>>&, BitSize,
                                    const Type&) { return std::vector<PairClass>{PairClass::P}; },
      .registerValuePreservingSize = BitSize{13},
      .addressSpaceConversion = [](const QualType&,
                                   const QualType&) { return AddressSpaceConversionDesc{}; },
      .sameMemorySpace = [](const QualType&, const QualType&) { return std::optional{intType}; },
      .derefAddressSpaceConversion = [](Qualifier) { return std::optional{Qualifier::Far}; },
      .loadConstAsRefStaticVar =
          [](const QualType& q) { return std::optional<LoadConstWith>{UseRefVarWith{q}}; },
      .registerValuePreserving = [](BitSize b) { return b.unBitSize < 13; },
      .smallShiftType = [](const C::Tree&, BitSize) { return defaultSmallShiftType(); },
      .regInfo = ready(C::RegModel{}),
      .rcfun = [](const C::Body&, const PairClass&) -> cg::RegClass<PairClass, PairReg> {
        // The three lazy register sets share this function and come out empty; the read-back looks
        // at the key of the class alone.
        const auto none = [] { return IntSet{}; };
        // The key is R2 whatever class is asked for. The test asks for S, so an echo of the
        // argument would not pass.
        return {PairClass::R2,
                common::Lazy<IntSet>(none),
                common::Lazy<IntSet>(none),
                common::Lazy<IntSet>(none),
                {PairReg::r2},
                1,
                8};
      },
      .bursTables =
          [](const C::Body&) {
            // One terminal makes the table differ from an empty one; the read-back counts the
            // entries.
            cg::BursTables<Target> t;
            t.attrTerminals = {{cg::NodeLabel::Sub, 3}};
            return t;
          },
      .functionPrelude = ready(FunctionPrelude<Target>{[](const CGFunction<Target>&) {
        // The third element is the list of names the read-back picks out with std::get<2>.
        return PreludePair<Target>{{}, {}, {"prologue"}};
      }}),
      .switchStrategyCost = {[](common::options::SwitchStrategy, BitSize, std::int64_t) {
                               // A fixed cost that ignores strategy, size and count, unlike the
                               // test description's function, which answers 5 when handed 5.
                               return std::int64_t{14};
                             },
                             [](const expr::Expr& e) { return e; }},
      .expandSwitch =
          [](const lowil::SwitchHelpers<std::string, Instr>&, const std::string&,
             const XSwitchData<Label>&) {
            // A single empty item gives a result of size 1, which a default function returning
            // nothing could not match.
            return std::vector<assembler::ResultASI<Instr>>{assembler::EmptyASI{}};
          },
      .branches = ready(lowil::Branch<BranchTypesOf<Target>>{}),
      .wrapper =
          [](const assembler::Directive&) {
            return Instr{"wrapped", {}};
          },
      .unwrapper =
          [](const Instr&) { return std::optional<assembler::Directive>{assembler::EMPTY{}}; },
      .targetSymbols = {"sym"},
      .callingConvention =
          ready(std::function<C::Convention(const QualType&, const std::optional<FunctionDecl>&)>(
              [](const QualType&, const std::optional<FunctionDecl>&) {
                // Value-initialised, so the trashed registers are the one member that sets this
                // convention apart.
                C::Convention c{};
                c.trashed = {PairClass::R3};
                return c;
              })),
      .callingConventionUpgrade = noCallingConventionUpgrade<Target>({"o"}),
      .permanentCallFramep = true,
      .storeCallFramep = false,
      .lowerOpAdr = [](const std::string& op) { return "low " + op; },
      .raiseOpAdr = [](const std::string& op) { return "high " + op; },
      .dataDirectiveSize =
          [](const std::optional<QualType>&, BitSize, const std::vector<expr::Expr>& e) {
            // One instruction per expression, so the result's length shows that the list arrived:
            // two values give two instructions.
            return std::vector<Instr>(e.size(), Instr{"data", {}});
          },
      .codeAlignment = Alignment{16},
      .goInfo =
          ready(go::GOInfo<PairReg>{[](go::AddressKind, const C::Tree&, const ArraySize&,
                                       StorageSize) { return std::optional<QualType>{}; },
                                    [](BitSize b, const IntSet&) { return b.unBitSize == 15; }}),
      .instrInfo = ready([] {
        // The lambda is called on the spot to allow an assignment within the initialiser. The
        // value is therefore computed while the record is built, and just its delivery is lazy.
        ebk::InstrInfo<Target> info{};
        info.jumpOutSize = 16;
        return info;
      }()),
      .inlineAssembler = cg_state_test::helpers().inlineAssembler,
      .rtAttributes =
          [](const std::set<std::string>& names) {
            // The names come from a set, so the attributes are produced in sorted order without
            // duplicates.
            std::vector<RTAttr> out;
            for (const auto& n : names)
              out.push_back(rtAttr(RTAttrKey::Target, n));
            return out;
          },
      .stepper = [](const std::vector<C::CodeInstr>& is,
                    const int& s) { return s + static_cast<int>(is.size()); },
      .targetSpill = [](const PairReg&, const cg::SpillLocation<PairReg>&)
          -> C::TargetSpill::result_type { return {}; },
      .spillRegAlts = [](const PairClass&) { return std::vector<PairClass>{PairClass::R1}; },
      .nativeSize = StorageSize{17},
      .shrinkIntegerSize = shrinkIntSize,
      .useNegate = [](BitSize b) { return b.unBitSize == 18; },
      .mayLoadWithWiderSizeThan = [](StorageSize s) { return s.unStorageSize == 19; },
      .acceptVolatileAsg = [](BitSize b, const C::Tree&) { return b.unBitSize == 20; },
      .intrinsics = ready(std::map<std::string, il::Intrinsic<PairReg>>{}),
      .byReference = [](const QualType&,
                        const std::optional<C::Tree>&) { return PassStyle::ExemptByReference; },
      .byReferenceBottomUp = [](const C::Tree&) { return leaf(21); },
      .byReferenceExtra = noByReferenceExtra,
      .usingByReference = true,
      .framePointerVLA = PairClass::R0,
      .naturalIntSize = BitSize{22},
      .jmpbufSize = ready(StorageSize{23}),
      .shortStackLimits = {{StorageSize{24}, il::NodeLabel::Call}},
      .stackFrameLimit = StorageSize{25},
      .mBreakoutCombinator = std::nullopt,
      .acceptIndexAddressing = [](const QualType&) { return true; },
      .acceptRegisterIndexAddressing = [](const QualType&, const C::Tree&) { return false; },
      .debugLocation = [](PassStyle,
                          const PairReg&) { return file::dwarf::DwarfExpr<std::uint64_t>({}); },
      .initialRegisterCFI = {{PairReg::r1, file::dwarf::RR_SameValue{}}},
      .variadicWithHidden = [](const Type&) { return IsVariadic{26}; },
      .hiddenReturn = [](const QualType&) { return true; },
      .regvarBackoffTuning = std::nullopt,
      .activeCodeModel = ready(std::optional{common::options::CodeModel::CodeModelBanked}),
      .activeDataModel = ready(std::optional<common::options::DataModel>{}),
      .permittedStackGarbage = 27,
      .temporaryToGarbage = true,
      .predefined = ready(std::vector<std::string>{"__TEST__"}),
      .implementByCCall = implementFloatByCCall<FunctionDecl, PairReg, il::VarIdentSSA>,
      .liftParameterTree = noLiftParameterTree<C::Tree>,
      .acceptDecrementCompare = std::nullopt,
      .relocOperatorNarrow = noRelocOperatorNarrow,
  };
}

// Lazy fields are forced with get and optional ones are dereferenced. Functions are called with
// arguments for which the answer points back to the initialiser, and a few are merely checked for
// presence.
TEST(CompilerConfigRecord, ReadsBackEveryFieldGiven) {
  const TestConfig c = directConfig();
  EXPECT_EQ(c.stackConfig.size(), 1u);
  EXPECT_EQ(c.cendian, clang::Endian::BigEndian);
  EXPECT_EQ(c.standardAlignment, Alignment{4});
  EXPECT_EQ(c.stackAlignment.get(), Alignment{2});
  // The field is an optional function, hence the dereference. The rule ignores the qualifier and
  // gives 5.
  EXPECT_EQ((*c.stackReturnSize)(Qualifier::Plain).unBitSize, 5);
  EXPECT_EQ(c.ccoptions.name, "direct");
  // This 8 comes from the shared test type configuration, not from a number chosen in
  // directConfig.
  EXPECT_EQ(c.targetTypeConfig.get().boolSize.unBitSize, 8);
  EXPECT_TRUE(c.acceptMulDiv(BitSize{7}));
  EXPECT_EQ(c.placement.get().defaultCodeSectionName.sectionNameSymbol.text(), "code");
  EXPECT_EQ(c.alignType({}, intType), Alignment{8});
  // This and the next line use the real conversions in opposite directions: 16 bits make 2 storage
  // units, and 2 units make 16 bits.
  EXPECT_EQ(c.storageSizeOf(BitSize{16}).unStorageSize, 2u);
  EXPECT_EQ(c.bitSize(StorageSize{2}).unBitSize, 16);
  EXPECT_EQ(c.sizeOf("l", {}, intType).unStorageSize, 9u);
  EXPECT_EQ(c.typeSize("l", intType).unBitSize, 10);
  EXPECT_EQ(c.typeSizeGrammar("l", intType).unBitSize, 11);
  // Comparing an optional with a plain value holds only if it is filled, so an empty answer fails
  // here as well.
  EXPECT_EQ(c.typeSizeGrammarSafe("l", intType), BitSize{12});
  EXPECT_EQ(c.integerSizes.get().size(), 2u);
  EXPECT_EQ(c.normType(intType), doubleType);
  EXPECT_TRUE(c.acceptedIntToFloat(doubleType, BitSize{64}));
  EXPECT_TRUE(c.sameBitfieldUnit(intType, intType));
  EXPECT_EQ(c.registerVariableClasses(std::nullopt, BitSize{8}, Type{Void{}}),
            std::vector<PairClass>{PairClass::P});
  EXPECT_EQ(c.registerValuePreservingSize, BitSize{13});
  EXPECT_NO_THROW(c.addressSpaceConversion(intType, intType));
  // Two doubles go in and int comes out, which rules out a function that hands back one of its
  // arguments.
  EXPECT_EQ(c.sameMemorySpace(doubleType, doubleType), intType);
  EXPECT_EQ(c.derefAddressSpaceConversion(Qualifier::Plain), Qualifier::Far);
  EXPECT_TRUE(std::holds_alternative<UseRefVarWith>(*c.loadConstAsRefStaticVar(intType)));
  // The rule is a strict comparison with 13, so 12 is the largest size it accepts.
  EXPECT_TRUE(c.registerValuePreserving(BitSize{12}));
  EXPECT_EQ(c.smallShiftType(leaf(0), BitSize{8}), defaultSmallShiftType());
  // The default-made model is a null pointer. This record therefore suits code that passes the
  // register model along, but not code that looks inside it.
  EXPECT_EQ(c.regInfo.get(), nullptr);
  // One function body serves the three fields below that take it: the register classes, the table
  // and the prelude.
  const auto body = cg_state_test::functionState()._function;
  EXPECT_EQ(c.rcfun(body, PairClass::S).rcKey, PairClass::R2);
  EXPECT_EQ(c.bursTables(body).attrTerminals.size(), 1u);
  EXPECT_EQ(std::get<2>(c.functionPrelude.get()(body)), std::vector<std::string>{"prologue"});
  EXPECT_EQ(
      c.switchStrategyCost.first(common::options::SwitchStrategy::IfElseSwitch, BitSize{8}, 1), 14);
  EXPECT_EQ(c.expandSwitch({}, "s", {}).size(), 1u);
  // A value-initialised branch set holds no jump function, so the member tests as false.
  EXPECT_FALSE(c.branches.get().jump);
  EXPECT_EQ(c.wrapper(assembler::EMPTY{}).mnemonic, "wrapped");
  EXPECT_TRUE(c.unwrapper(Instr{}));
  EXPECT_EQ(c.targetSymbols, std::vector<std::string>{"sym"});
  EXPECT_EQ(c.callingConvention.get()(intType, std::nullopt).trashed,
            std::vector<PairClass>{PairClass::R3});
  // Presence is all that is checked here; the last test of the document calls such an upgrade and
  // examines its result.
  EXPECT_TRUE(c.callingConventionUpgrade);
  EXPECT_TRUE(c.permanentCallFramep);
  EXPECT_FALSE(c.storeCallFramep);
  EXPECT_EQ(c.lowerOpAdr("x"), "low x");
  EXPECT_EQ(c.raiseOpAdr("x"), "high x");
  EXPECT_EQ(c.dataDirectiveSize(std::nullopt, BitSize{8}, {expr::Value{1}, expr::Value{2}}).size(),
            2u);
  EXPECT_EQ(c.codeAlignment, Alignment{16});
  EXPECT_TRUE(c.goInfo.get().multiplyByShiftAdd(BitSize{15}, {}));
  EXPECT_EQ(c.instrInfo.get().jumpOutSize, 16);
  EXPECT_EQ(c.inlineAssembler.applyVolatile("v"), "v");
  // Both sides are compared as shown text, so a failure prints readable attributes.
  EXPECT_EQ(common::show(c.rtAttributes({"t"})),
            common::show(std::vector{rtAttr(RTAttrKey::Target, "t")}));
  // The stepper adds the number of instructions to the state: 1 + 2 = 3.
  EXPECT_EQ(c.stepper({C::CodeInstr{}, C::CodeInstr{}}, 1), 3);
  // Checked for presence and not called, since its answer in this record is an empty result.
  EXPECT_TRUE(c.targetSpill);
  EXPECT_EQ(c.spillRegAlts(PairClass::S), std::vector<PairClass>{PairClass::R1});
  EXPECT_EQ(c.nativeSize.unStorageSize, 17u);
  // Compared with the function by name instead of being called; the test description uses
  // noShrinkIntSize, so the two sources stay distinct.
  EXPECT_EQ(c.shrinkIntegerSize, shrinkIntSize);
  EXPECT_TRUE(c.useNegate(BitSize{18}));
  EXPECT_TRUE(c.mayLoadWithWiderSizeThan(StorageSize{19}));
  EXPECT_TRUE(c.acceptVolatileAsg(BitSize{20}, leaf(0)));
  EXPECT_TRUE(c.intrinsics.get().empty());
  EXPECT_EQ(c.byReference(intType, std::nullopt), PassStyle::ExemptByReference);
  // A different tree comes back than went in, so passing the argument through would fail.
  EXPECT_EQ(c.byReferenceBottomUp(leaf(0)), leaf(21));
  EXPECT_FALSE(c.byReferenceExtra.functionPointerByReference(BitSize{16}));
  EXPECT_TRUE(c.usingByReference);
  EXPECT_EQ(c.framePointerVLA, PairClass::R0);
  EXPECT_EQ(c.naturalIntSize.unBitSize, 22);
  EXPECT_EQ(c.jmpbufSize.get().unStorageSize, 23u);
  EXPECT_EQ(c.shortStackLimits.at(0).first.unStorageSize, 24u);
  EXPECT_EQ(c.stackFrameLimit.unStorageSize, 25u);
  EXPECT_FALSE(c.mBreakoutCombinator);
  // The plain and the register form of index addressing answer differently, which would expose a
  // mix-up of the two fields.
  EXPECT_TRUE(c.acceptIndexAddressing(intType));
  EXPECT_FALSE(c.acceptRegisterIndexAddressing(intType, leaf(0)));
  EXPECT_NO_THROW(c.debugLocation(PassStyle::ByValue, PairReg::r0));
  EXPECT_EQ(c.initialRegisterCFI.size(), 1u);
  EXPECT_EQ(c.variadicWithHidden(Type{Void{}}), IsVariadic{26});
  EXPECT_TRUE(c.hiddenReturn(intType));
  EXPECT_FALSE(c.regvarBackoffTuning);
  EXPECT_EQ(c.activeCodeModel.get(), common::options::CodeModel::CodeModelBanked);
  // The lazy value itself is present; what it yields is an empty optional, meaning no data model
  // is chosen.
  EXPECT_EQ(c.activeDataModel.get(), std::nullopt);
  EXPECT_EQ(c.permittedStackGarbage, 27);
  EXPECT_TRUE(c.temporaryToGarbage);
  EXPECT_EQ(c.predefined.get(), std::vector<std::string>{"__TEST__"});
  // For an integer constant the real function finds nothing to turn into a call and gives an empty
  // answer.
  EXPECT_FALSE(c.implementByCCall(leaf(0)));
  EXPECT_FALSE(c.liftParameterTree(leaf(0)));
  EXPECT_FALSE(c.acceptDecrementCompare);
  EXPECT_FALSE(c.relocOperatorNarrow(BitSize{8}, 0));
}

// Records the baseline that tests start from when they replace single fields. Changing a default
// in the shared description shows up here first, before it disturbs tests that rely on it
// indirectly.
TEST(CompilerConfigSetup, TheTestDescriptionFillsEveryField) {
  const TestSetup s = test_target::testTargetSetup();
  const cg_state_test::TestOptions o{"test"};
  const auto types = test_target::testTypeConfig();
  const auto body = cg_state_test::functionState()._function;
  // The setup functions that need a finished configuration take it by shared pointer. It comes
  // from directConfig and not from s, so its values differ from the description's and cannot be
  // mistaken for them.
  const auto config = std::make_shared<const TestConfig>(directConfig());
  EXPECT_EQ(s.setupTargetTypeConfig(o, {}).boolSize.unBitSize, 8);
  EXPECT_EQ(s.setupPlacement(o, asConfig(), types).defaultDataSectionName.sectionNameSymbol.text(),
            "data");
  EXPECT_TRUE(s.setupStackConfig.empty());
  EXPECT_EQ(s.setupStandardAlignment, Alignment{2});
  EXPECT_FALSE(s.setupStackReturnSize);
  EXPECT_EQ(s.setupNativeSize.unStorageSize, 2u);
  EXPECT_FALSE(s.setupMayLoadWithWiderSizeThan(StorageSize{1}));
  EXPECT_TRUE(s.setupAcceptVolatileAsg(BitSize{8}, leaf(0)));
  EXPECT_EQ(s.setupShrinkIntSize, noShrinkIntSize);
  EXPECT_TRUE(s.setupUseNegate(o, BitSize{8}));
  EXPECT_EQ(s.setupRegisterVariableClasses(std::nullopt, BitSize{8}, Type{Void{}}),
            std::vector<PairClass>{PairClass::S});
  EXPECT_FALSE(s.setupRegisterValuePreservingSize.size);
  // The model is a real one here, unlike the null pointer of directConfig, so its lazy class
  // function can be called. Class P consists of the two pairs, in this order.
  EXPECT_EQ(s.setupRegInfo(o)->rircfun.get()(PairClass::P).rcRegList,
            (std::vector<PairReg>{PairReg::p01, PairReg::p23}));
  EXPECT_TRUE(s.setupBursTables(o, body).attrTerminals.empty());
  EXPECT_TRUE(s.setupExpandSwitch({}, "s", {}).empty());
  EXPECT_FALSE(s.setupBranches(o, types).jump);
  EXPECT_TRUE(s.setupTargetSymbols.empty());
  // The configuration passed in carries a convention that trashes R3. An empty list shows that the
  // answer comes from the description itself.
  EXPECT_TRUE(s.setupCallingConvention(o, config, intType, std::nullopt).trashed.empty());
  EXPECT_TRUE(s.setupCallingConventionUpgrade(o));
  EXPECT_EQ(s.setupCallFrameStyle, ParamCallFrameStyle::PushCallFrame);
  // Again the passed configuration differs, as its own prelude names a prologue, while the
  // description's prelude names nothing.
  EXPECT_TRUE(std::get<2>(s.setupFunctionPrelude(o, config)(body)).empty());
  EXPECT_EQ(s.setupLowerOpAdr("a"), "a");
  EXPECT_EQ(s.setupRaiseOpAdr("a"), "a");
  // With no instructions to step over, the state stays at 4.
  EXPECT_EQ(s.setupStepper(o, {}, 4), 4);
  EXPECT_TRUE(s.setupTargetSpill(o));
  EXPECT_TRUE(s.setupSpillRegAlts(o)(PairClass::S).empty());
  EXPECT_TRUE(s.setupIntrinsics(o).empty());
  EXPECT_EQ(s.setupByReferenceStyle.first, ByReference::NoByReference);
  EXPECT_FALSE(s.setupFramePointerVLA);
  // The answer equals the last argument, 5, and not the fixed 14 of the hand-filled record.
  EXPECT_EQ(
      s.setupSwitchStrategyCost.first(common::options::SwitchStrategy::IfElseSwitch, BitSize{8}, 5),
      5);
  EXPECT_TRUE(s.setupRtAttributes(o, {"x"}).empty());
  EXPECT_EQ(s.setupNaturalIntSize.unBitSize, 16);
  EXPECT_EQ(s.setupJmpBufSize(o).unStorageSize, 8u);
  EXPECT_TRUE(s.setupShortStackLimits.empty());
  EXPECT_EQ(s.setupStackFrameLimit.unStorageSize, 256u);
  EXPECT_FALSE(s.setupBreakoutCombinator);
  EXPECT_EQ(s.setupIndexing.first, noScaleAddPtr);
  EXPECT_FALSE(s.setupAcceptRegisterIndexAddressing(BitSize{16}, BitSize{8}));
  EXPECT_NO_THROW(s.setupDebugLocation(PassStyle::ByValue, PairReg::r0));
  EXPECT_TRUE(s.setupInitialRegisterCFI.empty());
  EXPECT_FALSE(s.setupSameMemorySpace(types.memoryQualifierKey, intType, intType));
  EXPECT_FALSE(s.setupDerefAddressSpaceConversion(o, Qualifier::Plain));
  EXPECT_FALSE(s.setupLoadConstAsRefStaticVar(types, intType));
  EXPECT_FALSE(s.setupGoInfo(o).multiplyByShiftAdd(BitSize{16}, {}));
  EXPECT_EQ(s.setupInstrInfo(o, types, 0).jumpOutSize, 0);
  EXPECT_EQ(s.setupInlineAssembler.applyVolatile("v"), "v");
  // The optional settings from here on are left unset or false, so a test that needs one has to
  // set it explicitly.
  EXPECT_FALSE(s.setupSmallShiftType);
  EXPECT_FALSE(s.setupRegvarBackoffTuning);
  EXPECT_FALSE(s.setupCodeModelFunction);
  EXPECT_FALSE(s.setupDataModelFunction);
  EXPECT_FALSE(s.setupPermittedStackGarbage);
  EXPECT_FALSE(s.setupTemporaryToGarbage);
  EXPECT_TRUE(s.setupPredefined(o).empty());
  EXPECT_FALSE(s.setupImplementByCCall(leaf(0)));
  EXPECT_FALSE(s.setupLiftParameterTree(leaf(0)));
  EXPECT_FALSE(s.setupAcceptDecrementCompare);
  // The last argument is a builder lookup that finds nothing for any size, and the description
  // adds no directive of its own, so the result is empty.
  EXPECT_FALSE(s.setupCustomDataDirective(o, types, intType, BitSize{8},
                                          [](BitSize) { return std::optional<C::DataBuilder>{}; }));
  EXPECT_FALSE(s.setupRelocOperatorNarrow(BitSize{8}, 1));
}

// Covers the upgrade used by targets that change nothing: it must succeed, return the same object,
// and report no names.
TEST(NoCallingConventionUpgrade, HandsBackTheVeryConfigurationAndNoNames) {
  const auto config = std::make_shared<const TestConfig>(directConfig());
  const auto upgrade = noCallingConventionUpgrade<Target>(cg_state_test::TestOptions{"o"});
  // Members are given by position, so the Supply entries must stay at their places among the 21
  // initialisers. Adding or moving a member of the unit means realigning this list. The contents
  // do not matter to the upgrade tested here.
  const C::Unit unit{{},
                     {},
                     {},
                     Supply::from(1),
                     {},
                     {},
                     Supply::from(1),
                     Supply::from(1),
                     Supply::from(1),
                     {},
                     Supply::from(1),
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {}};
  const auto result = upgrade(unit, config, "unit.c");
  // An assertion that stops the test, because the lines below dereference the result.
  ASSERT_TRUE(result);
  // Compares addresses, so an equal copy of the configuration would not do.
  EXPECT_EQ(result->first.get(), config.get());
  EXPECT_TRUE(result->second.empty());
}

} // namespace
} // namespace vornale::translator::compiler::compiler_config_record_test
