/*
 * Renders terminals, keys, frame offsets and plain attributes of the tree language as text,
 * appending to a string that the caller owns. The showsPrec overloads receive a precedence: key
 * constructors use it to decide on parentheses, while bare names ignore it. The showPlainAttribute
 * overloads write their pieces in reading order, leaving types and values to common::shows and
 * optional declarations to showDecl. No state is kept between calls and the string is not cleared,
 * so the order of the calls is the order of the text.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_show.hpp"

#include <string>

namespace vornale::translator::compiler::cg {

namespace {

// A name, then "-" and the size when there is one.
void showOptionallySized(std::string& out, std::string_view name,
                         const std::optional<common::BitSize>& size) {
  out += name;
  if (size) {
    out += '-';
    out += tree_language_detail::sizeName(*size);
  }
}

// "Name argument", in parentheses at argument precedence.
void showKeyConstructor(std::string& out, int prec, std::string_view name,
                        std::string_view argument) {
  // At precedence 0 the key stays bare; from appPrec upwards it is enclosed, so that it reads as
  // one argument. The argument arrives as finished text and goes in unchanged, so it must already
  // carry any parentheses it needs.
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += name;
  out += ' ';
  out += argument;
  if (parens)
    out += ')';
}

} // namespace

void showsPrec(std::string& out, int, const FloatTerminal&) { out += "Float"; }
void showsPrec(std::string& out, int, const DoubleTerminal&) { out += "Double"; }
void showsPrec(std::string& out, int, const UnsignedTerminal& key) {
  showOptionallySized(out, "Unsigned", key.size);
}
void showsPrec(std::string& out, int, const SignedTerminal& key) {
  showOptionallySized(out, "Signed", key.size);
}
// Prints the bare qualifier, unlike a MemoryKey with the same qualifier, which puts its
// constructor name in front.
void showsPrec(std::string& out, int, const MemoryTerminal& key) {
  out += common::show(key.qualifier);
}
void showsPrec(std::string& out, int, const FunctionTerminal& key) {
  out += common::show(key.qualifier);
}
void showsPrec(std::string& out, int, const SizedTerminal& key) {
  out += tree_language_detail::sizeName(key.size);
}
void showsPrec(std::string& out, int, const IntrinsicTerminal& key) {
  out += showIntrinsicKey(key.intrinsic);
}
void showsPrec(std::string& out, int, const ConstClassTerminal&) { out += "ConstClass"; }
void showsPrec(std::string& out, int, const WrappedLeafKey& key) { out += key.name; }
void showsPrec(std::string& out, int, const VolatileTerminal&) { out += "Volatile"; }
void showsPrec(std::string& out, int, const NonVolatileTerminal&) { out += "NonVolatile"; }

void showsPrec(std::string& out, int prec, const SizeKey& key) {
  showKeyConstructor(out, prec, "SizeKey", tree_language_detail::sizeName(key.size));
}
void showsPrec(std::string& out, int prec, const MemoryKey& key) {
  showKeyConstructor(out, prec, "MemoryKey", common::show(key.qualifier));
}
void showsPrec(std::string& out, int prec, const FunctionKey& key) {
  showKeyConstructor(out, prec, "FunctionKey", common::show(key.qualifier));
}
void showsPrec(std::string& out, int, const Inherent&) { out += "Inherent"; }
void showsPrec(std::string& out, int prec, const IntrinsicKey& key) {
  showKeyConstructor(out, prec, "IntrinsicKey", common::show(key.intrinsic));
}

// The offset is handed over as a number rather than as text, so a negative one gets its own
// parentheses: -3 gives "FrameOffset (-3)".
void showsPrec(std::string& out, int prec, const FrameOffset& offset) {
  common::showConstructor(out, prec, "FrameOffset", offset.offset);
}

namespace tree_language_detail {

void showQualType(std::string& out, const QualType& type) { common::shows(out, 0, type); }

void showPair(std::string& out, const std::string& a, const std::string& b) {
  out += '(';
  out += a;
  out += ',';
  out += b;
  out += ')';
}

// The text holds the declaration's attributes but not its name. No declaration gives "Nothing",
// one without attributes "Just []", and one with a Task attribute "Just [Task]".
void showDecl(std::string& out, const std::optional<FunctionDecl>& decl) {
  if (!decl) {
    out += "Nothing";
    return;
  }
  out += "Just ";
  common::shows(out, 0, decl->_funAttributes);
}

// Keeps assembly text on one line by writing each inner line feed as a backslash and an "n". One
// final line feed at most is dropped, so a text ending in two still shows one escape at its end.
// The view is a copy, so shortening it leaves the caller's text alone.
void showAssemblyText(std::string& out, std::string_view text) {
  // A final line feed ends the last line and starts no empty one.
  if (text.ends_with('\n'))
    text.remove_suffix(1);
  for (const char c : text) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

void showPlainAttribute(std::string& out, const AttrTypeOnly& a) { common::shows(out, 0, a.qt); }

void showPlainAttribute(std::string& out, const AttrValue& a) {
  common::shows(out, 0, a.qt);
  out += " value: ";
  common::shows(out, 0, a.value);
}

void showPlainAttribute(std::string& out, const AttrLabel& a) { common::shows(out, 0, a.label); }

void showPlainAttribute(std::string& out, const AttrLabel2& a) {
  common::shows(out, 0, a.label);
  out += "(fall-through: ";
  common::shows(out, 0, a.fallThrough);
  out += ')';
}

void showPlainAttribute(std::string& out, const AttrFun& a) {
  out += "fun: ";
  out += a.decl._funName;
  out += ' ';
  common::shows(out, 0, a.qt);
}

// The callee's type comes before the attribute's own type, with just a space between them: "fun:
// unsigned short int Just []" is a callee of type unsigned short in a node of type int.
void showPlainAttribute(std::string& out, const AttrFunCall& a) {
  out += "fun: ";
  common::shows(out, 0, a.calleeType);
  out += ' ';
  common::shows(out, 0, a.qt);
  out += ' ';
  showDecl(out, a.callee);
}

void showPlainAttribute(std::string& out, const AttrSwitch&) { out += "switchTable"; }

// The number inside the size is printed directly, so a block of 12 reads "stackBlock: 12" without
// the StorageSize wrapper.
void showPlainAttribute(std::string& out, const AttrStackBlock& a) {
  out += "stackBlock: ";
  out += std::to_string(a.size.unStorageSize);
  out += ' ';
  showDecl(out, a.decl);
}

void showPlainAttribute(std::string& out, const AttrIntrinsic& a) {
  out += "intrinsic ";
  common::shows(out, 0, a.qt);
  out += ' ';
  common::shows(out, 0, a.intrinsic);
}

void showPlainAttribute(std::string& out, const AttrPostInc& a) {
  common::shows(out, 0, a.qt);
  out += " ident: ";
  common::shows(out, 0, a.identity);
}

void showPlainAttribute(std::string& out, const AttrCmpPostInc& a) {
  common::shows(out, 0, a.qt);
  out += ' ';
  common::shows(out, 0, a.comparison);
  out += " ident: ";
  common::shows(out, 0, a.identity);
}

} // namespace tree_language_detail

} // namespace vornale::translator::compiler::cg
