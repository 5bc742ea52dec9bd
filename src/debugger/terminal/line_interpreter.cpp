#include "debugger/terminal/line_interpreter.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/console/match.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/terminal/command_block.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/submission.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

namespace console = interpreter::console;
namespace mi = interpreter::mi;

namespace {

using ExecuteOutcome = std::expected<void, std::string>;

Command wrappedFor(Interpreter interpreter, const ResponseSink& responses,
                   const NotificationSink& notifications, Command command) {
  return WrapCommand{interpreter, responses, notifications,
                     std::make_shared<const Command>(std::move(command))};
}

// The writer that shows each answer as one for `token`, whichever token
// it came under.
ResponseSink answeredUnder(Token token, ResponseSink writer) {
  return [token = std::move(token), writer = std::move(writer)](const TokenResponse& pair) {
    writer(TokenResponse{token, pair.second});
  };
}

// The text of an MI line that does not decode: the token's digits, then
// the error record.
std::string miErrorText(const LineInterpreter& setup, const Token& token, std::string message) {
  const auto record = mi::responseMI(setup.registerText, *setup.decoder->targetConfig,
                                     ErrorMessage{std::move(message)});
  if (!record)
    common::internalError("an MI decoding error without an MI record");
  std::string text = token.tokenNumber ? std::to_string(*token.tokenNumber) : "";
  return text + mi::show(*record);
}

// The token without the thread and frame it names.
Token withoutContext(Token token) {
  token.tokenThreadContext.clear();
  token.tokenFrame.reset();
  return token;
}

// The ids of `ids` that `known` lacks, each named once, in order.
std::vector<std::string> undefinedBreakpoints(const BreakpointTable& known,
                                              const BreakpointIds& ids) {
  std::set<BPId> seen;
  std::vector<std::string> undefined;
  for (const BPId& id : ids)
    if (seen.insert(id).second && !known.contains(id))
      undefined.push_back(common::show(id));
  return undefined;
}

CommandBlockStep blockStepOf(const LineInterpreter& setup) {
  if (setup.frontEnd == Interpreter::MI)
    return {setup.cState, setup.commandChannel, nullptr, setup.blockPromptMI};
  return {setup.cState, setup.commandChannel, setup.output};
}

// A console command as it goes to the kernel: outside the console front end
// wrapped, so that its answers take the console's form. A `source` goes
// unwrapped: the session counts the scripts it starts, and the script's end
// answers the line.
Command consoleCommandFor(const LineInterpreter& setup, Command command) {
  if (setup.frontEnd == Interpreter::Console || std::holds_alternative<Source>(command.command))
    return command;
  return wrappedFor(Interpreter::Console, setup.handlers.consoleResponseWrapper,
                    setup.handlers.consoleNotificationWrapper, std::move(command));
}

// The block is read before its breakpoints are checked: refused at once,
// its lines would be taken for console lines. The numbers are checked
// against the kernel's own table once the lines before are answered: the
// front end's copy follows only the answers it was shown.
ExecuteOutcome attachBreakpointCommands(const LineInterpreter& setup, const LookupContext& context,
                                        const Token& token, const BreakpointIds& ids,
                                        LineSource& lines) {
  const BlockBuilder build = [&setup,
                              ids](CommandList block) -> std::expected<Command, std::string> {
    if (setup.awaitSentLines)
      setup.awaitSentLines();
    const std::vector<std::string> undefined = undefinedBreakpoints(setup.kernelBreakpoints(), ids);
    if (undefined.size() == 1)
      return std::unexpected("undefined breakpoint: " + undefined.front());
    if (!undefined.empty())
      return std::unexpected("undefined breakpoints: " + common::intercalateCommaAnd(undefined));
    return consoleCommandFor(setup,
                             BreakCommands{std::move(block.commands), ids, std::move(block.lines)});
  };
  return enterCommandBlock(blockStepOf(setup), build, context, token, lines);
}

// A console line's finished command, from the nested line onwards.
ExecuteOutcome executeMatchedCommand(const LineInterpreter& setup, const LookupContext& context,
                                     const Token& token, Command command, LineSource& lines) {
  if (const auto* exec = std::get_if<InterpreterExec>(&command.command)) {
    const LineOutcome nested =
        interpretLine(setup, context, token, exec->interpreter, exec->command, lines);
    if (!nested)
      return std::unexpected(nested.error().text);
    // Commands under this token answer it themselves, a script's end
    // included; under another token the probe answers this one.
    if (nested->token != token)
      submitCommand(setup.cState, setup.commandChannel, token, ProbeAccepting{});
    return {};
  }
  if (const auto* attach = std::get_if<BreakCommands>(&command.command);
      attach && attach->commands.empty())
    return attachBreakpointCommands(setup, context, token, attach->breakpoints, lines);
  if (const auto* step = std::get_if<StepCommands>(&command.command);
      step && step->commands.empty()) {
    const BlockBuilder build = [&setup](CommandList block) -> Command {
      return consoleCommandFor(setup, StepCommands{std::move(block.commands)});
    };
    return enterCommandBlock(blockStepOf(setup), build, context, token, lines);
  }
  submitCommand(setup.cState, setup.commandChannel, token,
                consoleCommandFor(setup, std::move(command)));
  return {};
}

} // namespace

// A nested "interpreter-exec" goes round the loop instead of recursing: a
// console line may nest without quoting, so the depth is bounded only by
// the line's length. On the machine interface an MI line run by
// "interpreter-exec mi" is answered first, then each enclosing line with a
// done record under its own token, innermost first, so that a client that
// waits for its token gets the answer.
LineOutcome interpretLine(const LineInterpreter& setup, const LookupContext& context,
                          const Token& token, Interpreter interpreter, std::string_view line,
                          LineSource& lines) {
  Token lineToken = token;
  std::string text(line);
  std::vector<Token> enclosingTokens;
  const auto answerEnclosing = [&] {
    for (auto enclosing = enclosingTokens.rbegin(); enclosing != enclosingTokens.rend();
         ++enclosing)
      submitCommand(setup.cState, setup.commandChannel, *enclosing, NullCommand{});
  };
  const auto failed = [&](LineFailure failure) {
    failure.enclosing.assign(enclosingTokens.rbegin(), enclosingTokens.rend());
    return std::unexpected(std::move(failure));
  };
  // A line around an MI line: its thread is checked as it begins, as GDB
  // refuses such a line before anything inside runs, and its done record
  // names no thread, so that what the line inside did to that thread (a
  // kill, a restart, a script's) refuses nothing at its end. The check
  // waits for the lines sent before, which may make or end the thread.
  const auto enclose = [&](Token outer) -> std::optional<LineFailure> {
    if (!outer.tokenThreadContext.empty() && setup.unknownThread) {
      if (setup.awaitSentLines)
        setup.awaitSentLines();
      if (const std::optional<ThreadId> unknown = setup.unknownThread(outer)) {
        std::string refusal =
            miErrorText(setup, outer, "Invalid thread id: " + std::to_string(unknown->value()));
        return LineFailure{Interpreter::MI, withoutContext(std::move(outer)), std::move(refusal)};
      }
    }
    enclosingTokens.push_back(withoutContext(std::move(outer)));
    return std::nullopt;
  };
  for (;;) {
    if (interpreter == Interpreter::Console) {
      auto match = console::matchCommand(context.debugInfo.get(), context.language, text, false,
                                         *context.commandTree);
      if (match && match->matchedCommand) {
        if (auto* exec = std::get_if<InterpreterExec>(&match->matchedCommand->command)) {
          // An MI line inside answers under its own token; this line's
          // token is answered after it.
          if (setup.frontEnd == Interpreter::MI && exec->interpreter == Interpreter::MI &&
              lineToken.tokenNumber)
            if (std::optional<LineFailure> refused = enclose(lineToken))
              return failed(std::move(*refused));
          interpreter = exec->interpreter;
          text = std::move(exec->command);
          continue;
        }
      }
      const ExecuteOutcome done =
          executeMatch(setup, context, lineToken, std::move(match), text, lines);
      if (!done)
        return failed(LineFailure{Interpreter::Console, lineToken, done.error()});
      answerEnclosing();
      return LineEnd{Interpreter::Console, lineToken};
    }
    mi::MIDecoded decoded = mi::parseMI(*setup.decoder, context.debugInfo.get(), context.language,
                                        *context.commandTree, text);
    if (auto* message = std::get_if<std::string>(&decoded.result)) {
      std::string failure = miErrorText(setup, decoded.token, std::move(*message));
      return failed(LineFailure{Interpreter::MI, decoded.token, std::move(failure)});
    }
    Command& command = std::get<Command>(decoded.result);
    if (auto* exec = std::get_if<InterpreterExec>(&command.command)) {
      interpreter = exec->interpreter;
      text = std::move(exec->command);
      if (setup.frontEnd == Interpreter::MI) {
        if (interpreter == Interpreter::MI)
          if (std::optional<LineFailure> refused = enclose(decoded.token))
            return failed(std::move(*refused));
        lineToken = std::move(decoded.token);
      } else if (interpreter == Interpreter::Console) {
        // The console line inside runs in the thread and frame that the MI
        // line names, as in an MI session.
        lineToken.tokenThreadContext = decoded.token.tokenThreadContext;
        lineToken.tokenFrame = decoded.token.tokenFrame;
      }
      continue;
    }
    if (setup.frontEnd == Interpreter::MI) {
      submitCommand(setup.cState, setup.commandChannel, decoded.token, std::move(command));
      answerEnclosing();
      return LineEnd{Interpreter::MI, std::move(decoded.token)};
    }
    // At the console the command goes under the console line's token, so
    // that the line's wait follows its answers and the run it starts as it
    // follows a console command's; its records keep the MI line's token.
    // The thread and frame that the MI line names are the command's, as in
    // an MI session.
    Token under = lineToken;
    under.tokenThreadContext = decoded.token.tokenThreadContext;
    under.tokenFrame = decoded.token.tokenFrame;
    submitCommand(setup.cState, setup.commandChannel, under,
                  wrappedFor(Interpreter::MI,
                             answeredUnder(decoded.token, setup.handlers.miResponseWrapper),
                             setup.handlers.miNotificationWrapper, std::move(command)));
    return LineEnd{Interpreter::MI, lineToken};
  }
}

LineOutcome executeMILine(const LineInterpreter& setup, LineSource& lines, std::string_view line,
                          const LookupContext& context) {
  return interpretLine(setup, context, noToken, Interpreter::MI, line, lines);
}

namespace {

// The command that the line carries out, as `interpretLine` runs it:
// through every "interpreter-exec" to the innermost; none for a line that
// does not decode or match.
std::optional<Command> innermostCommand(const LineInterpreter& setup, const LookupContext& context,
                                        Interpreter interpreter, std::string_view line) {
  std::string text(line);
  for (;;) {
    std::optional<Command> command;
    if (interpreter == Interpreter::MI) {
      mi::MIDecoded decoded = mi::parseMI(*setup.decoder, context.debugInfo.get(), context.language,
                                          *context.commandTree, text);
      if (auto* decodedCommand = std::get_if<Command>(&decoded.result))
        command = std::move(*decodedCommand);
    } else if (auto match = console::matchCommand(context.debugInfo.get(), context.language, text,
                                                  false, *context.commandTree)) {
      if (auto matched = lineCommand(context, *match); matched && *matched)
        command = std::move(**matched);
    }
    if (!command)
      return command;
    auto* exec = std::get_if<InterpreterExec>(&command->command);
    if (exec == nullptr)
      return command;
    interpreter = exec->interpreter;
    text = std::move(exec->command);
  }
}

} // namespace

bool isInterruptLine(const LineInterpreter& setup, const LookupContext& context,
                     Interpreter interpreter, std::string_view line) {
  const std::optional<Command> command = innermostCommand(setup, context, interpreter, line);
  return command && std::holds_alternative<Interrupt>(command->command);
}

bool isSourceLine(const LineInterpreter& setup, const LookupContext& context,
                  Interpreter interpreter, std::string_view line) {
  const std::optional<Command> command = innermostCommand(setup, context, interpreter, line);
  return command && std::holds_alternative<Source>(command->command);
}

bool isRunLine(const LineInterpreter& setup, const LookupContext& context, Interpreter interpreter,
               std::string_view line) {
  const std::optional<Command> command = innermostCommand(setup, context, interpreter, line);
  return command && (std::holds_alternative<Run>(command->command) ||
                     std::holds_alternative<Continue>(command->command) ||
                     std::holds_alternative<Step>(command->command) ||
                     std::holds_alternative<StepInstruction>(command->command) ||
                     std::holds_alternative<Next>(command->command) ||
                     std::holds_alternative<NextInstruction>(command->command));
}

std::expected<void, std::string> executeMatch(const LineInterpreter& setup,
                                              const LookupContext& context, const Token& token,
                                              std::expected<console::MatchInfo, std::string> lookup,
                                              std::string_view line, LineSource& lines) {
  // A block command refused for its own line still has its block behind
  // it: the block is read to its end first, so that none of its lines is
  // taken for a console line.
  const auto refused = [&](std::string text) -> ExecuteOutcome {
    if (namesBlockCommand(context, line))
      return refuseCommandBlock(blockStepOf(setup), context, lines, std::move(text));
    return std::unexpected(std::move(text));
  };
  if (!lookup)
    return refused(std::move(lookup.error()));
  auto command = lineCommand(context, *lookup);
  if (!command)
    return refused(std::move(command.error()));
  if (!*command)
    return std::unexpected(std::string());
  return executeMatchedCommand(setup, context, token, std::move(**command), lines);
}

} // namespace vornale::debugger::kernel::interaction::terminal
