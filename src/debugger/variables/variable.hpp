#pragma once
// The variable objects of the machine interface: named expressions that a
// front end creates once and then evaluates again, expands into children,
// formats, freezes, assigns to and deletes. Here are the records of one
// object and of the table of all objects of a session, what an operation on
// them needs to evaluate an expression, the accessors of an object, the
// table's node queries and the deletion of objects. Every operation takes a
// table and returns a new one, which the kernel stores in place of the old.
//
// The records that the commands and answers carry are in
// `debugger::expression`, where those declare them; the table and its
// operations are the kernel's, in `debugger`.

#include "common/graph.hpp"
#include "common/language.hpp"
#include "common/persistent_map.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/value_history.hpp"
#include "debugger/frame.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/types.hpp"
#include "translator/compiler/type_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

using VarValue = Value<target::TargetRegister, DQT>;

// How an object's expression is tied to a stack frame. The command decoders
// ask for Fixed, Floating or FrameAddr; FixedFrame is only ever stored.
//
// As a request: the frame selected when the object is created. As stored:
// the expression uses no frame-local state and needs no frame.
struct Fixed {};
// Typed and evaluated in whatever frame is selected at each evaluation.
struct Floating {};
// A request for the frame with this canonical frame address.
struct FrameAddr {
  std::uint64_t frameAddress = 0;
};
// Where a frame-bound object is read at the stop at which the debugger
// wrote a register of its thread and so moved its frame: the frame at the
// level its frame stood at before the write (a write neither calls nor
// returns), for as long as that stop lasts. `stop` is the run state record
// that the stop gave the thread, which the thread's next run replaces: from
// then on the object is found in its own frame again.
struct WrittenStopFrame {
  std::shared_ptr<const target::RunState> stop;
  FrameId level;
};
// Tied to this invocation of a function.
struct FixedFrame {
  FrameInvocationDesc invocation;
  std::optional<WrittenStopFrame> atWrittenStop = std::nullopt;
};
struct EvalFrame : std::variant<Fixed, Floating, FrameAddr, FixedFrame> {
  using variant::variant;
};

// The outcome of an object's last evaluation: the value with its display
// form, or the message of the failure.
using VarOutcome =
    std::expected<std::pair<VarValue, ShownValue<target::TargetRegister>>, std::string>;

// One variable object. Copied with changed fields, never changed in place.
struct Variable {
  // The key in the table's map. A name the debugger makes is "var" and the
  // table's next number; a child's is its parent's name, a dot and its suffix.
  std::string _varName;
  // Absent for an object a front end created.
  std::optional<std::string> _varSuffix;
  EvalFrame _varFrame;
  // Never null.
  ExpressionPtr<target::TargetRegister> _varParsedExpr;
  // The expression's typed tree; null for a floating object, whose
  // expression is typed again at each evaluation.
  std::shared_ptr<const TypedTree> _varExpr;
  bool _varFrozen = false;
  // The children an update covers: from, to.
  std::optional<std::pair<std::int64_t, std::int64_t>> _varUpdateRange;
  kernel::interaction::Format _varFormat = kernel::interaction::Format::FormatNatural;
  // Whether an evaluation or an assignment changed the value since an
  // update last reported the object; an update reports the objects so
  // marked among those it visits.
  bool _varChanged = false;
  bool _varTypeChanged = false;
  VarOutcome _varValue;
  // Absent while the type is not known.
  std::optional<DQT> _varType;
  common::Language _varLanguage;
};

// The label of the root node of the object tree; it has no fields.
struct VariableRoot {};

// What a node of the object tree carries.
using VarLabel = std::variant<VariableRoot, Variable>;

// Whether an object's value could be had in its scope. The design calls the
// choice InScope like its first alternative; here the alternatives keep the
// names.
struct InScope {
  friend bool operator==(const InScope&, const InScope&) = default;
};
struct NotInScope {
  friend bool operator==(const NotInScope&, const NotInScope&) = default;
};
struct InvalidScope {
  std::string reason;
  friend bool operator==(const InvalidScope&, const InvalidScope&) = default;
};
struct NoFixedFrame {
  friend bool operator==(const NoFixedFrame&, const NoFixedFrame&) = default;
};
using VarScope = std::variant<InScope, NotInScope, InvalidScope, NoFixedFrame>;

struct VariableAttributes {
  // Whether the object's value may be assigned.
  bool _varEditable = false;
};

// One entry of the change list of an update.
struct ChangedVariable {
  // The object after its new evaluation.
  Variable changedVar;
  VarScope changedInScope;
  // The new value without its display form, or the message of the failure.
  std::optional<std::expected<VarValue, std::string>> changedValue;
  // The object's type, when the evaluation changed it.
  std::optional<DQT> changedNewType;
  std::optional<std::int64_t> changedNewNumChildren;
};

// The object tree: a node per object, labelled with it, and an edge without
// data from each object to each of its children. Node 1 is the root. The
// contexts it gives are those of a `VarGraph`.
using VarGraph = common::Graph<VarLabel, std::monostate>;

// The tree is persistent, as the value history is: a copy costs the same
// however many objects it holds, and a change of one node or link makes a
// few new trie nodes, so that a command that changes one object of a large
// table costs what it costs in a small one. Nodes, labels and links are
// those of `VarGraph`; two nodes are linked once at most.
struct VarTree {
  using Context = VarGraph::Context;
  using Adjacency = VarGraph::Adjacency;

  bool contains(common::Node n) const { return nodes_.find(n) != nullptr; }
  std::size_t size() const { return nodes_.size(); }
  // The largest node number; nothing for the empty tree.
  std::optional<common::Node> maxNode() const { return nodes_.largest(); }

  // The node's context, or nothing when the node is not in the tree.
  std::optional<Context> context(common::Node n) const;
  // The node's label; null when it is not in the tree. The pointer stays
  // good while this tree or a copy of it lives.
  const VarLabel* label(common::Node n) const;
  // The nodes with their labels in ascending node number.
  std::vector<std::pair<common::Node, VarLabel>> labNodes() const;

  // Adds a node, or relabels it when it is there.
  void insertNode(common::Node n, VarLabel label);
  // Links two nodes of the tree; false when one is missing.
  bool insertEdge(common::Node from, common::Node to, std::monostate label);
  // Removes the node and every link that touches it.
  void deleteNode(common::Node n);

private:
  using Links = PersistentNumberMap<std::monostate>;
  struct Entry {
    VarLabel label;
    Links predecessors;
    Links successors;
  };
  using Entries = PersistentNumberMap<std::shared_ptr<const Entry>>;

  static Adjacency adjacency(const Links& links);
  // Replaces the node's entry by change(entry), when the node is there.
  void changeEntry(common::Node n, const std::function<void(Entry&)>& change);

  Entries nodes_;
};

// A node of the object tree with its links: the edges from its parent, its
// number, its label and the edges to its children.
struct VarNode : VarGraph::Context {};

} // namespace vornale::debugger::expression

namespace vornale::debugger {

// The node of the object tree that is the parent of every object created by
// name; it is labelled VariableRoot and has no name.
inline constexpr common::Node rootNode = 1;

// All variable objects of one context. Every object is one node of the tree
// and one entry of the map under its name; the root is in no entry. The map
// and the tree are persistent: a copy of the table costs the same however
// many objects it holds, and so does the creation of one object.
struct Variables {
  common::PersistentMap<std::string, common::Node> _varMap;
  // The number of the next name the debugger makes. Numbers are never given
  // back, so a made name is never made twice in one table.
  std::int64_t nextVarNumber = 1;
  expression::VarTree _varTree;
};

namespace variable_detail {
Variables emptyVariables();
} // namespace variable_detail

// The table without objects: no names, the tree of the root node alone.
// Inline, so that it is ready before any later variable of a source that
// includes this header is initialised.
inline const Variables newVariables = variable_detail::emptyVariables();

// What an operation on variable objects needs to evaluate an expression,
// built by the command executor for one command.
struct VarEvalContext {
  target::DebuggerConfig dconf;
  // The driver's register and memory access of a core as it stands.
  frame::ViewFunction tview;
  translator::clang::Endian endian = translator::clang::Endian::UnknownEndian;
  // The context at a location; the global scope without one.
  std::function<expression::EvalContext<target::TargetRegister>(std::optional<Location>)>
      newEvalContext;
  // The context at the command thread's current location.
  expression::EvalContext<target::TargetRegister> evalContext;
  kernel::Thread thread;
  target::Core core;
  kernel::interaction::VariableDisplay variableDisplay;
  // The frame the command reads in: the one its `--frame` names, else the
  // selected one; none for a thread whose frames are not known. A floating
  // object is read there, as GDB reads one in the selected frame.
  std::optional<Frame> commandFrame = std::nullopt;
  // Whether the command's `--frame` named that frame.
  bool frameNamed = false;
};

// The object of a label; an internal error for the root, which no caller
// reaches through the map.
const expression::Variable& asVariable(const expression::VarLabel& label);

// Readers and replacers of six fields of an object. A reader gives nothing
// for the root; a replacer changes that one field and returns the root as it
// is.
std::optional<std::string> varName(const expression::VarLabel& label);
expression::VarLabel varName(expression::VarLabel label, std::string name);
std::optional<expression::EvalFrame> varFrame(const expression::VarLabel& label);
expression::VarLabel varFrame(expression::VarLabel label, expression::EvalFrame frame);
std::optional<std::shared_ptr<const expression::TypedTree>>
varExpr(const expression::VarLabel& label);
expression::VarLabel varExpr(expression::VarLabel label,
                             std::shared_ptr<const expression::TypedTree> tree);
std::optional<bool> varFrozen(const expression::VarLabel& label);
expression::VarLabel varFrozen(expression::VarLabel label, bool frozen);
std::optional<kernel::interaction::Format> varFormat(const expression::VarLabel& label);
expression::VarLabel varFormat(expression::VarLabel label, kernel::interaction::Format format);
std::optional<expression::VarOutcome> varValue(const expression::VarLabel& label);
expression::VarLabel varValue(expression::VarLabel label, expression::VarOutcome value);

// The node's stored context when the node is in the tree; otherwise the
// number and label given, without links. The parent's outgoing links name
// its children.
expression::VarNode varContext(const std::pair<common::Node, expression::VarLabel>& node,
                               const Variables& table);

// Whether the object is evaluated as one value without children: its type is
// not known yet, or is scalar after typedefs. An internal error for the root.
bool varLeaf(const expression::VarLabel& label);

// The objects a deletion removed, with their nodes, in no meaningful order.
using RemovedVariables = std::vector<std::pair<common::Node, expression::VarLabel>>;

// Removes the node's descendants, and the node too when `deleteSelf` holds,
// from the tree, and their names from the map; the next number stays.
std::pair<RemovedVariables, Variables> deleteVarTree(bool deleteSelf, common::Node node,
                                                     const Variables& table);

// The two children policies of an object that was stored again: its
// children go, or they stay valid and the table is returned as it is.
Variables resetChildren(common::Node node, const Variables& table);
Variables noResetChildren(common::Node node, const Variables& table);

// Deletes the named object with its descendants, or only the descendants,
// and counts the objects that went. An unknown name deletes nothing: count 0
// and the table as it was.
std::pair<std::int64_t, Variables> varDelete(bool childrenOnly, const std::string& name,
                                             const Variables& table);

// --- Evaluating an object in its frame -----------------------------------------

// An expression to evaluate in an object's frame in place of the object's
// own, as an assignment does: its parsed form and its typed tree.
struct VarReplacement {
  expression::ExpressionPtr<target::TargetRegister> parsed;
  expression::ExpressionTree tree;
};

// What one evaluation of an object uses: the register and memory view, the
// core, the context to evaluate in, the expression and its typed tree.
struct VarEvaluationInputs {
  frame::ViewFunction view;
  target::Core core;
  expression::EvalContext<target::TargetRegister> context;
  expression::ExpressionPtr<target::TargetRegister> parsed;
  expression::ExpressionTree tree;
};

// Where and what an evaluation of the object runs, or why it cannot run.
// A floating object is typed again in the command's frame (`commandFrame`)
// and read with its registers, where the thread stands when the command
// has no frame. A frame-bound object is evaluated with its stored tree, the
// registers of its frame and the scope of that frame's location, after its
// frame is found again (on the command's thread) and its expression, typed
// in that same scope, still gives the stored tree; the replacement is used
// only after those checks. Its frame is its own invocation, but at the stop
// of a register write that moved it (`WrittenStopFrame`), where it is the
// frame at the level it stood at before the write.
// A recorded Fixed object, which uses no frame-local state, is evaluated
// with its stored tree where the thread stands: typed again, a global's name
// could now find a local that hides it. Nothing is evaluated here.
std::expected<VarEvaluationInputs, std::string>
xvarEvaluate(const VarEvalContext& context, const expression::Variable& object,
             const std::optional<VarReplacement>& replacement);

// The registers and the scope of the command's frame (`commandFrame`);
// those where the thread stands for a command without one.
std::pair<frame::ViewFunction, expression::EvalContext<target::TargetRegister>>
varCommandFrameReading(const VarEvalContext& context);

// The scope the object's own expressions (its children's) are typed in:
// the scope of its frame's location for a frame-bound object whose frame
// the command's thread still has, that of the command's frame for a
// floating object, else the command's.
expression::EvalContext<target::TargetRegister> varScope(const VarEvalContext& context,
                                                         const expression::Variable& object);

// Whether the object can be assigned: its tree, as xvarEvaluate gives it,
// reads a register, or reads through a pointer made from a variable,
// pointer arithmetic on its left operand allowed.
expression::VariableAttributes varAttributes(const VarEvalContext& context,
                                             const expression::Variable& object);

// How the children of an object that was stored again fare:
// resetChildren or noResetChildren.
using ChildrenReset = Variables (*)(common::Node, const Variables&);
// An object as it is to be stored, and what storing it does to its children.
using StoredVariable = std::pair<expression::Variable, ChildrenReset>;

// The object with the new outcome and its changed mark, which a change
// sets and only an update clears; on a change of type also the new type,
// the type-changed mark, no update range, and the children reset. Values
// compare without their shown forms; a record of an equal type changes
// type when its layout in the context's debug information differs.
StoredVariable setVarValue(const target::DebuggerConfig& config,
                           const expression::EvalContext<target::TargetRegister>& evalContext,
                           const expression::Variable& object, expression::VarOutcome outcome);

// The value of the inputs with its shown form in the format, or the
// evaluator's failure.
expression::VarOutcome evaluateVarInputs(const VarEvalContext& context,
                                         const VarEvaluationInputs& inputs,
                                         kernel::interaction::Format format);

// The value of the inputs without a shown form, or the evaluator's failure.
std::expected<expression::VarValue, std::string> varInputsValue(const VarEvalContext& context,
                                                                const VarEvaluationInputs& inputs);

// The object's last outcome with its value shown anew in the format; a
// failure as it is. Nothing is read again but what the display reads (the
// string of a character pointer).
expression::VarOutcome varShownAs(const VarEvalContext& context, const expression::Variable& object,
                                  kernel::interaction::Format format);

// The object evaluated again in its frame and stored as setVarValue stores
// it. Only a refusal before the evaluation (by xvarEvaluate) is an error; a
// failed evaluation is the object's new outcome.
std::expected<StoredVariable, std::string>
varEvaluate(const VarEvalContext& context, const expression::Variable& object,
            const std::optional<VarReplacement>& replacement);

// --- Finding and changing one object --------------------------------------------

// The named object's node with its links, or "undefined variable: " and the
// name.
std::expected<expression::VarNode, std::string> varLookup(const std::string& name,
                                                          const Variables& table);

// A change of one object, given its node (as it was) and the object.
using VarModification = std::function<std::expected<StoredVariable, std::string>(
    const expression::VarNode&, const expression::Variable&)>;
// The changed object at its node, and the table that holds it.
using ModifiedVariable = std::pair<std::pair<common::Node, expression::Variable>, Variables>;

// The named object changed by the step and stored back at its node with its
// links, then the step's children reset applied. A failed lookup or step is
// the error, and no table results.
std::expected<ModifiedVariable, std::string>
modifyVar(const std::string& name, const VarModification& step, const Variables& table);

// The settings of one object. A range is kept only when 0 <= from < to;
// any other pair clears it.
std::expected<ModifiedVariable, std::string> varSetUpdateRange(const std::string& name,
                                                               std::int64_t from, std::int64_t to,
                                                               const Variables& table);
std::expected<ModifiedVariable, std::string> varSetFrozen(const std::string& name, bool frozen,
                                                          const Variables& table);
// The new format also gives the object's value its shown form in it. The
// answer's object has no value (its outcome the empty text) where it has
// none now: its last evaluation failed, or its frame no longer stands (it
// is out of scope), as GDB shows no value for it.
std::expected<ModifiedVariable, std::string> varSetFormat(const VarEvalContext& context,
                                                          const std::string& name,
                                                          kernel::interaction::Format format,
                                                          const Variables& table);

// The named object evaluated again in its frame and stored. An object out
// of scope (bound to a frame that no longer stands) is not evaluated: the
// table stays, and the answer's object has no value (the empty text).
std::expected<ModifiedVariable, std::string>
varEvalExpression(const VarEvalContext& context, const std::string& name, const Variables& table);

// --- Creating objects, their children, and the type queries -----------------------

// A new object, the number of children its type gives, and the table that
// holds it.
struct CreatedVariable {
  expression::Variable object;
  std::int64_t numChildren = 0;
  Variables table;
};

// A new root object over the expression, evaluated once in the command's
// active frame (a failed evaluation is its first value). It is checked, in
// this order: typed, evaluated, named (a made name takes a number only on
// success), unique, tied to a frame by the choice. Fixed binds an
// expression that uses frame-local state to the active frame, which needs a
// known function and frame address, and one that reads a register to the
// active frame when it has them, else to the active frame's place on the
// return stack (`varFramePlace`) when it has one; FrameAddr binds to the one frame
// of the thread at that data address. The object is one node above the
// largest.
std::expected<CreatedVariable, std::string>
varCreate(const VarEvalContext& context, const std::optional<Frame>& activeFrame,
          const std::optional<FramePlace>& activePlace, common::Language language,
          const expression::EvalFrame& choice, const std::optional<std::string>& name,
          const expression::ExpressionPtr<target::TargetRegister>& parsed, const Variables& table);

// The places on the return stack of the frames of the context, innermost
// first (`returnStackPlaces` from frame 0's address, a held address a
// caller's where it follows one of the program's calls as the unwinder
// tells them (`frame::programCallBefore`), functions as the program's
// symbols name them); none where the target tells no return stack or the
// context has no frames.
std::vector<std::optional<FramePlace>> varFramePlaces(const VarEvalContext& context,
                                                      const FrameContext& frames);

// The place of the frame at that level: none where `varFramePlaces` gives
// none for it.
std::optional<FramePlace> varFramePlace(const VarEvalContext& context, const FrameContext& frames,
                                        FrameId level);

// The table after the debugger wrote a register of the thread at the stop
// whose run state record is `stop`, which moved its frames' places on the
// return stack from `before` to `after` (each innermost first): a write
// neither calls nor returns, so at this stop the object of a frame that
// stood at a level before is read at that level after while the level's
// function is the same (`WrittenStopFrame`); frame 0, whose registers the
// write changed, stays frame 0 also where its pc was written into another
// function. The objects of a caller's frame whose function changed, of a
// frame that left the stack, and of frame 0 written into no function are
// out of scope at this stop. Every object keeps its own frame: once the
// program has run, it is in scope wherever that frame stands again.
Variables varPlacesAfterWrite(const Variables& table, ThreadId thread,
                              const std::shared_ptr<const target::RunState>& stop,
                              const std::vector<std::optional<FramePlace>>& before,
                              const std::vector<std::optional<FramePlace>>& after);

// The layout of the record that the type stands for in the debug
// information, with the target's base types; none without debug
// information or for a type it cannot lay out.
std::optional<translator::compiler::RecordLayout<expression::DQT>>
varRecordLayout(const target::DebuggerConfig& config, const kernel::ProgramDebugInfo* debugInfo,
                const expression::DQT& type);

// --- Updating and assigning ---------------------------------------------------------

// The objects below one root object (by name), or below every root object,
// evaluated again and stored; then the visited objects with their changed
// mark set (an assignment's among them) reported in ascending node number,
// and their marks cleared, as GDB reports an update: the marks of the
// objects not visited stay for an update that visits them. Frozen objects
// and their subtrees are skipped, but for the root object named, which
// only its own update updates; a record or an array visits its children
// within its update range instead of itself. A refused evaluation is stored
// as the object's outcome.
std::expected<std::pair<std::vector<expression::ChangedVariable>, Variables>, std::string>
varUpdate(const VarEvalContext& context, const std::optional<std::string>& name,
          const Variables& table);

// Why an update cannot name the object: "no such variable: " and the name
// for a name that no object has, "not a root variable: " and the name for
// a child's; none for a root object. What varUpdate refuses a name for.
std::optional<std::string> varUpdateRefusal(const std::string& name, const Variables& table);

// Stores the value into the object, which must read through a pointer or
// a register, where the object reads: a pointer's target converted to the
// object's type, a register as `$a = VALUE` writes it, in the object's
// own frame whatever frame the command names; the store's outcome, the
// value the object then reads, becomes its value. The value is typed and
// evaluated first in the command's frame (`varCommandFrameReading`), as
// GDB evaluates it in the frame its command selects, after the object's
// frame was found. A register object whose own frame is not at this stop,
// assigned by a command whose `--frame` names a frame (as an IDE's
// Registers view writes), writes that register of the named frame: its
// next update may still find it out of scope.
std::expected<ModifiedVariable, std::string>
varAssign(const VarEvalContext& context, const std::string& name,
          const expression::ExpressionPtr<target::TargetRegister>& value, const Variables& table);

// The most children one listing makes; a larger array is refused.
inline constexpr std::int64_t maxVarChildren = 100'000;

// The number of children a value of the type has: an array's length (1 when
// it is incomplete or variable), a record's laid-out members with debug
// information, 0 for every other type and for no type.
std::int64_t varInfoNumChildrenType(const target::DebuggerConfig& config,
                                    const kernel::ProgramDebugInfo* debugInfo,
                                    const std::optional<expression::DQT>& type);

// The listed children's count, or the count the object's type gives.
std::expected<std::int64_t, std::string>
varInfoNumChildren(const target::DebuggerConfig& config, const kernel::ProgramDebugInfo* debugInfo,
                   const std::string& name, const Variables& table);

// The type of the object's value, or the error of its last evaluation.
std::expected<expression::DQT, std::string> varInfoType(const std::string& name,
                                                        const Variables& table);

// The object's children made and evaluated once each on the first listing:
// an array's elements, a record's members in declaration order, named
// after the parent with "$" and the smallest free number where the name is
// taken. An object with children, or of a type without them, keeps the
// table. A child of a frame-bound object is typed in that frame's scope.
std::expected<ModifiedVariable, std::string>
varListChildren(const VarEvalContext& context, const std::string& name, const Variables& table);

} // namespace vornale::debugger
