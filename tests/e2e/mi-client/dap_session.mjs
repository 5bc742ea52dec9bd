// Drives tavrel through cdt-gdb-adapter's debug adapter (installed in
// CLIENT_DIR), as an IDE would, over the Debug Adapter Protocol: launch with
// the GDB wrapper, a breakpoint at a source line, the stop there, the
// registers (as watch expressions and as the Registers view), a pause of
// the running program, and the disconnect.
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
const registersScope = scopes.body?.scopes?.find((scope) => scope.name === 'Registers');
dap.check('a registers scope', registersScope !== undefined, scopes.body ?? scopes.message);
// The Registers view as the IDE fills it: a name for every value, and pc
// where the program stopped.
const registers = await dap.request('variables', {
  variablesReference: registersScope?.variablesReference ?? 0,
});
const registerRows = registers.body?.variables ?? [];
const pcRow = registerRows.find((row) => row.name === 'pc');
dap.check('the Registers scope names every value',
  registers.success && registerRows.length > 0 && registerRows.every((row) => row.name !== ''),
  registers.body ?? registers.message);
dap.check('the Registers scope shows pc at the stop',
  pcRow !== undefined && Number(pcRow.value) === Number(top?.instructionPointerReference),
  [pcRow, top?.instructionPointerReference]);
const pc = await dap.request('evaluate', { expression: '$pc', frameId: top?.id, context: 'watch' });
const a = await dap.request('evaluate', { expression: '$a', frameId: top?.id, context: 'watch' });
dap.check('registers read',
  pc.success && Number(pc.body.result) === Number(top?.instructionPointerReference) && a.success,
  [pc.body ?? pc.message, a.body ?? a.message]);

// Without the breakpoint the demo counts on; the pause must stop it. The
// adapter finds "async" in the answer to -list-target-features, so it
// stays in its asynchronous mode and pauses with -exec-interrupt, not with
// a SIGINT to its debugger (record_status.sh notes one; dap_test.sh checks
// that none came).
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
