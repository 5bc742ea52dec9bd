#include "debugger/kernel/commands/command_stack_listing.hpp"

#include "common/exception.hpp"
#include "debugger/frame.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/frame_commands.hpp"
#include "debugger/kernel/commands/variable_listing.hpp"

#include <expected>
#include <string>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;

Response singleResponse(const std::vector<std::pair<FrameId, Response>>& frames) {
  if (frames.empty())
    common::internalError("singleResponse: no frame answered");
  const Response& first = frames.front().second;
  if (const auto* variables = std::get_if<RespVariables>(&first.response)) {
    RespFrameVariables combined{{}, variables->kind};
    for (const auto& [level, answer] : frames) {
      const auto* listed = std::get_if<RespVariables>(&answer.response);
      if (!listed)
        common::internalError("rvxs: a frame's answer is no RespVariables");
      combined.frames.emplace(level, listed->variables);
    }
    return combined;
  }
  if (const auto* values = std::get_if<RespVariableValues>(&first.response)) {
    RespFrameVariableValues combined{values->varTypeDIE, {}, values->kind};
    for (const auto& [level, answer] : frames) {
      const auto* listed = std::get_if<RespVariableValues>(&answer.response);
      if (!listed)
        common::internalError("rvvxs: a frame's answer is no RespVariableValues");
      combined.frames.emplace(level, listed->variables);
    }
    return combined;
  }
  common::internalError("singleResponse: a frame's answer is no variable listing");
}

namespace stack_listing_commands {
namespace {

void stackListVariables(const CommandRun& run, const StackListVariables& command,
                        KernelState& state) {
  withStoppedFrame(
      run, state,
      [&](KernelState& current, const Thread&, const target::Core& core, const target::Driver&,
          const ActiveFrame& frame) {
        const bool withArguments = command.includeArguments.includeArguments;
        auto answer = listFrameVariables(
            run.env.config, current,
            FrameListing{frame.mLoc, *frame.xtview, core,
                         withArguments ? ListedVariables::LocalsAndArguments
                                       : ListedVariables::Locals,
                         withArguments ? VariablesKind::KindVariables : VariablesKind::KindLocals,
                         command.printValues, command.skipUnavailable.skipUnavailable});
        if (answer)
          run.answers.sendAnswer(std::move(*answer));
        else
          run.answers.sendAnswer(ErrorMessage{answer.error()});
      });
}

// Every frame of the range, lowest level first; the first frame that
// cannot be listed answers alone.
void stackListArguments(const CommandRun& run, const StackListArguments& command,
                        KernelState& state) {
  withFrameRange(
      run, state, command.frames,
      [&](KernelState& current, const Thread&, const target::Core& core, const target::Driver&,
          const FrameContext& frames) {
        std::vector<std::pair<FrameId, Response>> listed;
        for (const auto& [level, frame] : frames._frames) {
          auto answer = listFrameVariables(
              run.env.config, current,
              FrameListing{frame.frameLocation, frame.frameView, core, ListedVariables::Arguments,
                           VariablesKind::KindArgs, command.printValues,
                           command.skipUnavailable.skipUnavailable});
          if (!answer) {
            run.answers.sendAnswer(ErrorMessage{answer.error()});
            return;
          }
          listed.emplace_back(level, std::move(*answer));
        }
        if (!listed.empty())
          run.answers.sendAnswer(singleResponse(listed));
        else if (command.printValues == PrintValues::NoValues)
          run.answers.sendAnswer(RespFrameVariables{{}, VariablesKind::KindArgs});
        else
          run.answers.sendAnswer(
              RespFrameVariableValues{varTypeDIE(current._debugInfo), {}, VariablesKind::KindArgs});
      });
}

// The frames of the range; for a full backtrace each with its variables
// and arguments and their values, none skipped.
void stackListFrames(const CommandRun& run, const StackListFrames& command, KernelState& state) {
  withFrameRange(
      run, state, command.frames,
      [&](KernelState& current, const Thread&, const target::Core& core, const target::Driver&,
          const FrameContext& frames) {
        RespStackFrames answer{frames, {}};
        if (command.full.full)
          for (const auto& [level, frame] : frames._frames) {
            auto listed = listFrameVariables(run.env.config, current,
                                             FrameListing{frame.frameLocation, frame.frameView,
                                                          core, ListedVariables::LocalsAndArguments,
                                                          VariablesKind::KindVariables,
                                                          PrintValues::AllValues, false});
            auto& values = std::get<RespVariableValues>(listed->response);
            answer.frames.emplace(level, std::tuple{std::move(values.varTypeDIE),
                                                    std::move(values.variables), values.kind});
          }
        run.answers.sendAnswer(std::move(answer));
      });
}

} // namespace
} // namespace stack_listing_commands

void addStackListingCommands(DispatchTable& table) {
  using namespace stack_listing_commands;
  setHandler<StackListVariables>(table, stackListVariables);
  setHandler<StackListArguments>(table, stackListArguments);
  setHandler<StackListFrames>(table, stackListFrames);
}

} // namespace vornale::debugger::kernel
