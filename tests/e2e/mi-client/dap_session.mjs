// Drives tavrel through cdt-gdb-adapter's debug adapter (installed in
// CLIENT_DIR), as an IDE would, over the Debug Adapter Protocol: launch with
// the GDB wrapper, a breakpoint at a source line, the stop there, the
// registers, a pause of the running program, and the disconnect.
// Usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const breakpoints = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line }],
});
dap.check(
  'breakpoint on the label',
  breakpoints.success && breakpoints.body.breakpoints[0]?.verified,
  breakpoints.body ?? breakpoints.message,
);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

const stopped = await dap.nextEvent('stopped');
dap.check('stop at the breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const trace = await dap.request('stackTrace', { threadId });
const top = trace.body?.stackFrames?.[0];
dap.check('stopped on the line', top?.line === line && top?.source?.path?.endsWith(source.split('/').pop()), top);

// The registers, as an IDE's watch expressions: pc is where the program
// stopped.
const scopes = await dap.request('scopes', { frameId: top?.id });
dap.check('a registers scope', scopes.body?.scopes?.some((scope) => scope.name === 'Registers'),
  scopes.body ?? scopes.message);
const pc = await dap.request('evaluate', { expression: '$pc', frameId: top?.id, context: 'watch' });
const a = await dap.request('evaluate', { expression: '$a', frameId: top?.id, context: 'watch' });
dap.check('registers read',
  pc.success && Number(pc.body.result) === Number(top?.instructionPointerReference) && a.success,
  [pc.body ?? pc.message, a.body ?? a.message]);

// Without the breakpoint the demo counts on; the pause must stop it. The
// adapter looks for "async" under "features" in the answer to
// -list-target-features, where tavrel answers "target-features": it then
// leaves its asynchronous mode and pauses with a SIGINT to its debugger,
// which record_status.sh passes on to tavrel.
await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [] });
const continued = await dap.request('continue', { threadId });
dap.check('continue', continued.success, continued.message);
await new Promise((resolve) => setTimeout(resolve, 500));
const paused = await dap.request('pause', { threadId });
dap.check('pause', paused.success, paused.message);
const interrupted = await dap.nextEvent('stopped');
// tavrel reports the stop as GDB does, a SIGINT received.
dap.check('a pause stops the running program', interrupted.body.reason === 'SIGINT', interrupted.body);

await dap.disconnect();
dap.finish();
