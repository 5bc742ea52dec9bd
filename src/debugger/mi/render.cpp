/*
 * Builds the trees of MI results that describe thread groups, threads, frames and breakpoints; the
 * text is made later, when `show` walks a tree. Results appear on the wire in the order they are
 * pushed, so the order of statements here is part of the format. A breakpoint's place is derived
 * from a frame: placeResults builds one with frameResultAt and filters its parts by name, which
 * ties the two functions to the same keys. Addresses travel as leaves that carry their own
 * formatter.
 */
#include "debugger/mi/render.hpp"

#include "debugger/expression/data.hpp"
#include "debugger/location_desc.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

std::function<std::string(const FullAddress&)> miAddressText(const DebuggerConfig& config) {
  // The closure holds its own copy of the configured function, so a leaf can be shown after
  // `config` is gone. Inside the lambda the name `show` means that copy and hides the overloads
  // for MI values.
  return [show = config.showFullAddress](const FullAddress& address) {
    return show(Interpreter::MI, address);
  };
}

// Any status other than BreakpointKeep is written as "del".
std::string keepStatusText(BreakpointKeepStatus status) {
  return status == BreakpointKeepStatus::BreakpointKeep ? "keep" : "del";
}

} // namespace

MiResult result(std::string name, MiValue value) { return {std::move(name), std::move(value)}; }

MiValue stringLeaf(std::string text) { return {MiLeaf{MiLeafString{std::move(text)}}}; }

MiValue integerLeaf(std::int64_t n) { return {MiLeaf{MiLeafInteger{n}}}; }

MiValue addressLeaf(const DebuggerConfig& config, const FullAddress& address) {
  return {MiLeaf{MiLeafFullAddress{address, miAddressText(config)}}};
}

// "/home/u/src/main.s" gives "main.s", a path without a slash is returned whole, and one that ends
// in a slash gives an empty name.
std::string lastPathComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<MiResult>
sourceFileResults(const std::optional<common::Pos<info::SourceFileInfo>>& position,
                  const info::SourceFileInfo& file) {
  std::vector<MiResult> results = {
      result("file", stringLeaf(lastPathComponent(file._sourceFilename))),
      result("fullname", stringLeaf(info::fullFilename(file)))};
  // The file is known even without a position; only the line depends on it.
  if (position)
    results.push_back(result("line", integerLeaf(position->posLine)));
  return results;
}

std::vector<MiResult> threadGroupResults(const ThreadGroup& group) {
  return {result("id", integerLeaf(group.threadGroupId.value()))};
}

std::vector<MiResult> threadGroupProcessResults(const ThreadGroup& group) {
  // A group without a process still has the pid key, with -1 as its value, so a client finds the
  // key in every case.
  return {result("id", integerLeaf(group.threadGroupId.value())),
          result("pid", integerLeaf(group.threadGroupPID ? group.threadGroupPID->value() : -1))};
}

// The thread's number comes first, as id, although the group is the first parameter: group 1 and
// thread 2 give id="2",group-id="1".
std::vector<MiResult> threadResults(ThreadGroupId group, ThreadId thread) {
  return {result("id", integerLeaf(thread.value())),
          result("group-id", integerLeaf(group.value()))};
}

MiResult frameResultAt(std::int64_t level, const DebuggerConfig& config, const Location& location) {
  std::vector<MiResult> results = {result("level", integerLeaf(level)),
                                   result("addr", addressLeaf(config, location.locAdr))};
  // A frame names its function whenever the symbols do, on a source line or
  // not, as the console's backtrace does.
  if (location.locFunction)
    results.push_back(result("func", stringLeaf(location.locFunction->fiName)));
  // Without a source position the frame ends after addr and func. With one, args is an empty list,
  // since no argument values are gathered here.
  if (const auto& position = location.locPos) {
    const std::string& fullname = info::fullFilename(position->posFile);
    results.push_back(result("args", {MiValueList{}}));
    results.push_back(result("file", stringLeaf(lastPathComponent(fullname))));
    results.push_back(result("fullname", stringLeaf(fullname)));
    results.push_back(result("line", integerLeaf(position->posLine)));
  }
  return result("frame", {MiTuple{std::move(results)}});
}

MiResult frameResult(const DebuggerConfig& config, const Location& location) {
  return frameResultAt(0, config, location);
}

// The results of a frame that tell where a breakpoint is, the address
// among them: the frame's results without its level and arguments, and
// without the function of a place on no source line (as GDB's breakpoint
// record names none there).
std::vector<MiResult> placeResults(const DebuggerConfig& config, const LocationFunction& resolver,
                                   const FullAddress& address) {
  const Location place = resolver(basicLocation(address));
  // The level 0 only fills the parameter; the filter below drops it. The frame is kept in a local
  // because the loop refers to results inside it.
  const MiResult frame = frameResultAt(0, config, place);
  std::vector<MiResult> results;
  // The keys are matched by name, so renaming one in frameResultAt must be repeated here. A place
  // with a function but no source line keeps just addr; with a line it keeps addr, func, file,
  // fullname and line.
  for (const MiResult& part : std::get<MiTuple>(frame.value.value).results)
    if (part.name != "level" && part.name != "args" && (place.locPos || part.name != "func"))
      results.push_back(part);
  return results;
}

// The places of a breakpoint of several, as "locations": one tuple each,
// numbered after the breakpoint ("1.1", "1.2"), enabled as the breakpoint.
MiResult locationsResult(const DebuggerConfig& config, const LocationFunction& resolver,
                         std::int64_t number, const Breakpoint& breakpoint) {
  // The order of these addresses fixes the numbers the places get.
  const std::vector<FullAddress> places = breakpointAddresses(breakpoint);
  MiValueList locations;
  for (std::size_t k = 0; k < places.size(); ++k) {
    // k counts from zero and the shown number from one, so the first place of breakpoint 2 is
    // "2.1". It is a string leaf because it is no integer.
    std::vector<MiResult> results = {
        result("number", stringLeaf(std::to_string(number) + "." + std::to_string(k + 1))),
        result("enabled", {MiLeaf{MiLeafBool{breakpoint.bpActive, boolYN}}})};
    std::ranges::move(placeResults(config, resolver, places[k]), std::back_inserter(results));
    locations.values.push_back({MiTuple{std::move(results)}});
  }
  return result("locations", {std::move(locations)});
}

std::optional<MiResult> breakpointResult(const ExpressionDisplayContext& context,
                                         const DebuggerConfig& config,
                                         const LocationFunction& resolver,
                                         const Breakpoint& breakpoint) {
  // Only a breakpoint with a BPNo id has a number to show; for the internal kinds the caller gets
  // no result and has to handle that.
  const auto* number = std::get_if<BPNo>(&breakpoint.bpId);
  if (!number)
    return std::nullopt;
  const auto addressText = miAddressText(config);
  // Tested before the pending case below: with several places addr is only a placeholder, and the
  // real addresses follow in "locations". bpAddress is dereferenced in the last branch alone,
  // where it is known to be set.
  const bool several = !breakpoint.bpMoreAddresses.empty();

  std::vector<MiResult> results = {
      result("number", integerLeaf(number->number)), result("type", stringLeaf("breakpoint")),
      result("disp", stringLeaf(keepStatusText(breakpoint.bpKeepStatus))),
      result("enabled", {MiLeaf{MiLeafBool{breakpoint.bpActive, boolYN}}})};
  // A pending breakpoint has no place: no function, file or line either.
  if (several)
    results.push_back(result("addr", stringLeaf("<MULTIPLE>")));
  else if (!breakpoint.bpAddress)
    results.push_back(result("addr", stringLeaf("<PENDING>")));
  else
    std::ranges::move(placeResults(config, resolver, *breakpoint.bpAddress),
                      std::back_inserter(results));
  if (breakpoint.bpCondition)
    results.push_back(result("cond", stringLeaf(breakpoint.bpCondition->text)));
  results.push_back(result("times", integerLeaf(breakpoint.bpHitCount)));
  // Like the condition, the script is left out altogether when there is none, so no empty list is
  // written.
  if (!breakpoint.bpCommandLines.empty()) {
    MiValueList script;
    for (const std::string& line : breakpoint.bpCommandLines)
      script.values.push_back(stringLeaf(line));
    results.push_back(result("script", {std::move(script)}));
  }
  // Unlike cond and script, this key is present in every record, with an empty string when no
  // original location was stored.
  results.push_back(
      result("original-location",
             stringLeaf(breakpoint.bpOriginalLocation
                            ? showLocationDesc(context, addressText, *breakpoint.bpOriginalLocation)
                            : std::string())));
  // Comes last in the tuple, after original-location, and only for a breakpoint whose addr reads
  // <MULTIPLE>.
  if (several)
    results.push_back(locationsResult(config, resolver, number->number, breakpoint));
  return result("bkpt", {MiTuple{std::move(results)}});
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
