// The IDE's Pause while a Debug Console line's script runs, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR) on the demo
// (PROGRAM, SOURCE) stopped at bump (SUBROUTINE_LINE) with its breakpoint
// then removed: the script (SCRIPT) continues the program and then waits,
// in a C call (`os.execute("sleep 2")`) or in a Lua loop, before it prints
// "waited". The Pause ends the script there: the line is answered as
// interrupted and "waited" is never printed; the program that the script
// left running runs on, and the next Pause stops it, from where Continue
// runs it on.
// Usage: node dap_script_interrupt.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE SUBROUTINE_LINE SCRIPT
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, subroutineLineText, script] = process.argv.slice(2);
if (!script) {
  console.error(
    'usage: node dap_script_interrupt.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE SUBROUTINE_LINE SCRIPT');
  process.exit(2);
}
const dap = new DapClient(clientDir);

// The answer, or null when none came within ten seconds.
function within(answer) {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  return Promise.race([answer, timer]);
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
const removed = await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [] });
dap.check('the breakpoint is removed', removed.success, removed);

const sourced = dap.request('evaluate', { expression: `>source ${script}`, frameId: top?.id, context: 'repl' });
// Once the script has continued the program and waits.
await new Promise((resolve) => setTimeout(resolve, 700));
const paused = await within(dap.request('pause', { threadId }));
dap.check('the Pause is answered', paused?.success, paused);
const answered = await within(sourced);
dap.check("the Debug Console's line is answered as interrupted",
  answered !== null && !answered.success && /interrupted Lua instance/.test(answered.message ?? ''), answered);
const printed = dap.events.filter((event) => event.event === 'output').map((event) => event.body.output).join('');
dap.check('the script ends before it prints', !printed.includes('waited'), printed);

// The program runs on, as after a script that ends by itself: the next
// Pause stops it.
dap.events = dap.events.filter((event) => event.event !== 'stopped');
const pausedAgain = await within(dap.request('pause', { threadId }));
dap.check('the second Pause is answered', pausedAgain?.success, pausedAgain);
const pausedStop = await within(dap.nextEvent('stopped'));
dap.check('the second Pause stops the program', pausedStop !== null, pausedStop);
const continued = await within(dap.request('continue', { threadId }));
dap.check('Continue runs it on', continued?.success, continued);
const disconnected = await within(dap.request('disconnect', {}));
dap.check('the disconnect is answered', disconnected?.success, disconnected);
dap.finish();
