// Drives tavrel through cdt-gdb-adapter's debug adapter (installed in
// CLIENT_DIR), as an IDE would, over the Debug Adapter Protocol: launch with
// the GDB wrapper, a breakpoint at a source line, the stop there, the
// registers (as watch expressions and as the Registers view), console
// commands in the debug console, one failing, one not and a step, a second stop
// one call deeper (SUBROUTINE_LINE) with the Registers view read again
// under the names the adapter read at the first, its caller on the stack
// and a Watch of $pc made there and read again at the next stop at LINE, a
// pause of the running program, and the disconnect; no other request fails.
// Usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, subroutineLineText] = process.argv.slice(2);
if (!subroutineLineText) {
  console.error(
    'usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE');
  process.exit(2);
}
const line = Number(lineText);
const subroutineLine = Number(subroutineLineText);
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

// The Registers view as the IDE fills it at a stop: a name for every value,
// pc where the program stopped, and the return stack's rows equal to what
// $stk[0] and $stk[1] read. The adapter reads the names once, at the first
// stop, and pairs them with the values of every later stop by number.
async function checkRegisters(where, frame) {
  const scopes = await dap.request('scopes', { frameId: frame?.id });
  const registersScope = scopes.body?.scopes?.find((scope) => scope.name === 'Registers');
  dap.check(`a registers scope ${where}`, registersScope !== undefined, scopes.body ?? scopes.message);
  const registers = await dap.request('variables', {
    variablesReference: registersScope?.variablesReference ?? 0,
  });
  const rows = registers.body?.variables ?? [];
  dap.check(`the Registers scope names every value ${where}`,
    registers.success && rows.length > 0 && rows.every((row) => row.name !== ''),
    registers.body ?? registers.message);
  const pcRow = rows.find((row) => row.name === 'pc');
  dap.check(`the Registers scope shows pc at the stop ${where}`,
    pcRow !== undefined && Number(pcRow.value) === Number(frame?.instructionPointerReference),
    [pcRow, frame?.instructionPointerReference]);
  for (const level of [0, 1]) {
    const name = `stk[${level}]`;
    const row = rows.find((candidate) => candidate.name === name);
    const read = await dap.request('evaluate', { expression: `$${name}`, frameId: frame?.id, context: 'watch' });
    dap.check(`the Registers scope's ${name} is $${name} ${where}`,
      row !== undefined && read.success && Number(row.value) === Number(read.body.result),
      [row, read.body ?? read.message]);
  }
}

await checkRegisters('in LOOP', top);
const pc = await dap.request('evaluate', { expression: '$pc', frameId: top?.id, context: 'watch' });
const a = await dap.request('evaluate', { expression: '$a', frameId: top?.id, context: 'watch' });
dap.check('registers read',
  pc.success && Number(pc.body.result) === Number(top?.instructionPointerReference) && a.success,
  [pc.body ?? pc.message, a.body ?? a.message]);

// A console command in the debug console that fails is a failed request,
// as the IDE shows a failure; one that works still succeeds.
const failed = await dap.request('evaluate', { expression: '>print 1/0', frameId: top?.id, context: 'repl' });
dap.check('a failing console command fails', failed.success === false, failed);
const worked = await dap.request('evaluate', { expression: '>print 6*7', frameId: top?.id, context: 'repl' });
dap.check('a working console command succeeds', worked.success === true, worked);
// A console command that runs the program: the IDE sees its stop as that
// of its own step, and the thread stopped after it.
const stepped = await dap.request('evaluate', { expression: '>stepi', frameId: top?.id, context: 'repl' });
dap.check('a console step succeeds', stepped.success === true, stepped);
const afterStep = await dap.nextEvent('stopped');
dap.check('the console step tells its stop', afterStep.body.reason === 'step', afterStep.body);
const stepTrace = await dap.request('stackTrace', { threadId });
dap.check('the stepped thread shows its frames', stepTrace.success && stepTrace.body.stackFrames.length > 0,
  stepTrace.body ?? stepTrace.message);

// One call deeper the return stack holds the return address: the same
// names must still fit the values.
await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line: subroutineLine }] });
const toSubroutine = await dap.request('continue', { threadId });
dap.check('continue to the subroutine', toSubroutine.success, toSubroutine.message);
const inSubroutine = await dap.nextEvent('stopped');
dap.check('stop in the subroutine', inSubroutine.body.reason === 'breakpoint', inSubroutine.body);
const deeper = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
dap.check('stopped on the subroutine line', deeper?.line === subroutineLine, deeper);
await checkRegisters('in the subroutine', deeper);

// The subroutine has no call-frame information: its caller, found on the
// return stack, is the stack's second frame, on the line of the call.
const callers = (await dap.request('stackTrace', { threadId })).body?.stackFrames ?? [];
dap.check('the subroutine\'s caller is on the stack', callers.length === 2 && callers[1]?.line === line,
  callers);
// A Watch of $pc made in the subroutine and read again at the next stop at
// the label, as the IDE keeps a Watch row: the adapter keys its variable
// object by the expression, the frame and the stack's depth, so the object
// of the subroutine, out of scope at the label, is not the one it reads
// there. Written $pc + 0, so that no Watch of the first stop has its key.
const watched = '$pc + 0';
const watchInSubroutine = await dap.request('evaluate', { expression: watched, frameId: deeper?.id, context: 'watch' });
dap.check('the $pc Watch in the subroutine',
  watchInSubroutine.success && Number(watchInSubroutine.body.result) === Number(deeper?.instructionPointerReference),
  watchInSubroutine.body ?? watchInSubroutine.message);
await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
const toLabel = await dap.request('continue', { threadId });
dap.check('continue to the label', toLabel.success, toLabel.message);
const atLabel = await dap.nextEvent('stopped');
dap.check('stop at the label again', atLabel.body.reason === 'breakpoint', atLabel.body);
const labelTop = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
dap.check('stopped on the label line again', labelTop?.line === line, labelTop);
const watchAtLabel = await dap.request('evaluate', { expression: watched, frameId: labelTop?.id, context: 'watch' });
dap.check('the $pc Watch at the label',
  watchAtLabel.success && Number(watchAtLabel.body.result) === Number(labelTop?.instructionPointerReference),
  watchAtLabel.body ?? watchAtLabel.message);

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
// The one failing console command is the only request that failed.
dap.check('no other request failed',
  dap.failedRequests.length === 1 && dap.failedRequests[0] === 'evaluate', dap.failedRequests);
dap.finish();
