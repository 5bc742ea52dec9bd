// A Debug Console line whose script kills or restarts the program, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR) on the demo
// (PROGRAM, SOURCE) stopped at bump (SUBROUTINE_LINE): the adapter sends
// the line with the stop's thread and frame, which the script's kill ends
// (or its restart makes again); the line is answered as done, and the
// evaluate, threads and disconnect requests after it are answered.
// SCRIPT is the script's path; MODE "kill" or "restart" says which.
// Usage: node dap_script_kill.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE SUBROUTINE_LINE SCRIPT MODE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, subroutineLineText, script, mode] =
  process.argv.slice(2);
if (!mode) {
  console.error(
    'usage: node dap_script_kill.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE SUBROUTINE_LINE SCRIPT MODE');
  process.exit(2);
}
const dap = new DapClient(clientDir);

// The request's answer, or null when none came within ten seconds.
function answerOf(command, args) {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  return Promise.race([dap.request(command, args), timer]);
}

const launched = await dap.launch(wrapper, program);
await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line: Number(subroutineLineText) }],
});
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
const stopped = await dap.nextEvent('stopped');
dap.check('the run stops at bump', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const top = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];

const sourced = await answerOf('evaluate', { expression: `>source ${script}`, frameId: top?.id, context: 'repl' });
dap.check(`the Debug Console's source of the ${mode} script is answered as done`, sourced?.success, sourced);
// The adapter names the thread and frame of the stop it was last told of:
// after the kill they are gone, and the line is refused for that, as GDB
// refuses it; after the restart they stand again.
const evaluated = await answerOf('evaluate', { expression: '>print 6*7', frameId: top?.id, context: 'repl' });
dap.check(`the next Debug Console line is answered${mode === 'kill' ? '' : ' as done'}`,
  evaluated !== null && (mode === 'kill' || evaluated.success), evaluated);
const threads = await answerOf('threads', {});
const listed = threads?.body?.threads ?? [];
dap.check(`the threads are answered: ${mode === 'kill' ? 'none' : 'thread 1 again'}`,
  threads?.success && (mode === 'kill' ? listed.length === 0 : listed.length === 1 && listed[0].id === 1),
  threads);
const disconnected = await answerOf('disconnect', {});
dap.check('the disconnect is answered', disconnected?.success, disconnected);
dap.finish();
