// The IDE's Call Stack of code without call-frame information, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR): only the
// program's real callers, found on the return stack, are frames. In one
// session on the demo: the first stop in the subroutine (SUBROUTINE_LINE)
// with its caller on the loop's line (LINE); a restart (`-exec-run` again
// from the debug console) at the subroutine and one at the loop, which
// start with the return stack of a new session; at the subroutine, a word
// pushed on the stack that points into code after no call, one past the
// code, and an address in no module, none of them a caller.
// Usage: node dap_stack.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, subroutineLineText] = process.argv.slice(2);
if (!subroutineLineText) {
  console.error('usage: node dap_stack.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE');
  process.exit(2);
}
const line = Number(lineText);
const subroutineLine = Number(subroutineLineText);
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const breakpoints = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line: subroutineLine }],
});
dap.check('breakpoint in the subroutine', breakpoints.success, breakpoints.body ?? breakpoints.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
let stopped = await dap.nextEvent('stopped');
// A restart runs the program in a new thread: each stop names its own.
let threadId = stopped.body.threadId;

// The Call Stack's lines, innermost first.
async function stackLines() {
  const trace = await dap.request('stackTrace', { threadId });
  return (trace.body?.stackFrames ?? []).map((frame) => frame.line);
}

// A command from the debug console, in the innermost frame.
async function consoleCommand(command) {
  const top = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
  const answer = await dap.request('evaluate', { expression: `>${command}`, frameId: top?.id, context: 'repl' });
  dap.check(`the console command ${command}`, answer.success, answer.message);
}

async function restart() {
  await consoleCommand('-exec-run');
  stopped = await dap.nextEvent('stopped');
  dap.check('the restart stops at a breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
  threadId = stopped.body.threadId;
}

function expectStack(what, actual, expected) {
  dap.check(what, JSON.stringify(actual) === JSON.stringify(expected), actual);
}

expectStack('the first stop in the subroutine', await stackLines(), [subroutineLine, line]);
await restart();
expectStack('a restart at the subroutine', await stackLines(), [subroutineLine, line]);
await consoleCommand('print $stk[1]=$stk[0]');
await consoleCommand('print $stk[0]=0x0008');
expectStack('a pushed word into code', await stackLines(), [subroutineLine]);
await restart();
await consoleCommand('print $stk[1]=$stk[0]');
await consoleCommand('print $stk[0]=0x0040');
expectStack('a pushed word past the code', await stackLines(), [subroutineLine]);
await restart();
await consoleCommand('print $stk[0]=0x1000');
expectStack('an address in no module', await stackLines(), [subroutineLine]);
await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line }, { line: subroutineLine }],
});
await restart();
expectStack('a restart at the loop', await stackLines(), [line]);

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
