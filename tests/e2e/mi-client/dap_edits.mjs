// An IDE's edits through cdt-gdb-adapter's debug adapter (installed in
// CLIENT_DIR), started with the GDB wrapper on the demo: a conditional
// breakpoint at LINE and the stop where its condition holds; a register set
// from the Registers view and read back; pc set there, which moves the Call
// Stack, and set back; an edit of the file's breakpoints
// (one more at SUBROUTINE_LINE) that keeps the conditional one, its number
// and its hit count, as the adapter keeps a breakpoint only while its
// listed condition is the one it gave; two log points on lines of one
// address (the comment above SUBROUTINE_LINE and that line), which log and
// run on, until a pause; no request fails.
// Usage: node dap_edits.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, subroutineLineText] = process.argv.slice(2);
if (!subroutineLineText) {
  console.error('usage: node dap_edits.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE_LINE');
  process.exit(2);
}
const line = Number(lineText);
const subroutineLine = Number(subroutineLineText);
const dap = new DapClient(clientDir);

// What the adapter told as output so far, taken out of the events.
let told = '';
function takeOutput() {
  for (let i = dap.events.length - 1; i >= 0; i--)
    if (dap.events[i].event === 'output') told = dap.events.splice(i, 1)[0].body.output + told;
  return told;
}
async function until(test, ms) {
  const end = Date.now() + ms;
  while (!test() && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 50));
  return test();
}

const launched = await dap.launch(wrapper, program);
// The blanks are the user's: the adapter compares the condition it gave
// with the one the breakpoint lists. At LOOP, C holds the count that bump
// wrote.
const condition = '$c  >  2';
const first = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line, condition }],
});
const id = first.body?.breakpoints?.[0]?.id;
dap.check('the conditional breakpoint', first.success && id !== undefined, first.body ?? first.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

const stopped = await dap.nextEvent('stopped');
dap.check('stop at the conditional breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const top = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
const count = await dap.request('evaluate', { expression: '$c', frameId: top?.id, context: 'watch' });
dap.check('the stop comes once the condition holds',
  count.success && Number(count.body.result) === 3, count.body ?? count.message);

// The Registers view: set register A, then the view and a Watch read it.
const scopes = await dap.request('scopes', { frameId: top?.id });
const registers = scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
await dap.request('variables', { variablesReference: registers });
const set = await dap.request('setVariable', { variablesReference: registers, name: 'a', value: '0x5' });
dap.check('the Registers view sets a', set.success && Number(set.body?.value) === 5, set.body ?? set.message);
const rows = (await dap.request('variables', { variablesReference: registers })).body?.variables ?? [];
const aRow = rows.find((row) => row.name === 'a');
dap.check('the Registers view shows the new a', aRow !== undefined && Number(aRow.value) === 5, aRow);
const a = await dap.request('evaluate', { expression: '$a', frameId: top?.id, context: 'watch' });
dap.check('$a reads the new value', a.success && Number(a.body.result) === 5, a.body ?? a.message);

// The Registers view moves pc to the loop's goto, past the call's two
// words, on the next line: the Call Stack stands there at once. Set back,
// the stack is at the loop again and the run goes on from there.
const stopAddress = top?.instructionPointerReference ?? '0x0';
const pastCall = `0x${(BigInt(stopAddress) + 2n).toString(16).padStart(4, '0')}`;
async function setPc(value, where, expectedLine) {
  const set = await dap.request('setVariable', { variablesReference: registers, name: 'pc', value });
  dap.check(`the Registers view sets pc ${where}`, set.success && BigInt(set.body?.value ?? -1) === BigInt(value),
    set.body ?? set.message);
  const frames = (await dap.request('stackTrace', { threadId })).body?.stackFrames ?? [];
  dap.check(`the Call Stack follows pc ${where}`,
    frames.length === 1 && frames[0].line === expectedLine && BigInt(frames[0].instructionPointerReference) === BigInt(value),
    frames);
}
await setPc(pastCall, "to the loop's goto", line + 1);
await setPc(stopAddress, 'back to the loop', line);

// An edit of the file: one breakpoint more, the conditional one as it was.
const edited = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line, condition }, { line: subroutineLine }],
});
dap.check('the edit keeps the conditional breakpoint\'s number',
  edited.success && edited.body?.breakpoints?.[0]?.id === id, edited.body ?? edited.message);
takeOutput();
told = '';
const listed = await dap.request('evaluate', { expression: '>info breakpoints', frameId: top?.id, context: 'repl' });
dap.check('info breakpoints', listed.success, listed.message);
const listing = (await until(() => takeOutput().includes('hit 1 time'), 5000), told);
dap.check('the edit keeps the condition as written and the hit count',
  listing.includes(`stop only if ${condition}`) && listing.includes('breakpoint already hit 1 time'), listing);

// Two log points on lines of one address: each hit logs and runs on.
const logPoints = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line: subroutineLine - 1, logMessage: 'in bump' }, { line: subroutineLine, logMessage: 'bump again' }],
});
dap.check('two log points', logPoints.success && logPoints.body?.breakpoints?.length === 2,
  logPoints.body ?? logPoints.message);
takeOutput();
told = '';
const continued = await dap.request('continue', { threadId });
dap.check('continue', continued.success, continued.message);
const hits = () => (takeOutput().match(/in bump|bump again/g) ?? []).length;
dap.check('the log points log and the program runs on', await until(() => hits() >= 3, 10000), told);
dap.check('no stop is told at a log point', !dap.events.some((event) => event.event === 'stopped'),
  dap.events.filter((event) => event.event === 'stopped'));
await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [] });
const paused = await dap.request('pause', { threadId });
dap.check('pause', paused.success, paused.message);
const interrupted = await dap.nextEvent('stopped');
dap.check('a pause stops the running program', interrupted.body.reason === 'SIGINT', interrupted.body);

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
