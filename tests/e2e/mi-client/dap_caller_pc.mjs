// An IDE's Registers view in a caller's frame through cdt-gdb-adapter's
// debug adapter (installed in CLIENT_DIR), started with the GDB wrapper on
// the call chain of tests/fixtures/call_chain, stopped at D's breakpoint on
// LINE: with frame 0's registers shown, pc set in frame 2 (B, at its return
// address) moves that caller to A's return address; frame 0 (D) still
// stands, so register a can be set in its Registers view and the Call Stack
// keeps D on top; no request fails.
// Usage: node dap_caller_pc.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_caller_pc.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const placed = await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
dap.check('the breakpoint at D', placed.success, placed.body ?? placed.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

const stopped = await dap.nextEvent('stopped');
dap.check('stop at D', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const stack = async () => (await dap.request('stackTrace', { threadId })).body?.stackFrames ?? [];
const registersOf = async (frame) => {
  const scopes = await dap.request('scopes', { frameId: frame?.id });
  const reference = scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
  await dap.request('variables', { variablesReference: reference });
  return reference;
};
const frames = await stack();
dap.check('five frames from D to main', frames.length === 5 && frames[0].line === line, frames);
const frameZero = await registersOf(frames[0]);
const frameTwo = await registersOf(frames[2]);

// 0x000c follows A's call of B: frame 2 becomes A's.
const pc = await dap.request('setVariable', { variablesReference: frameTwo, name: 'pc', value: '0x000c' });
dap.check("the Registers view sets frame 2's pc", pc.success && BigInt(pc.body?.value ?? -1) === 0xcn,
  pc.body ?? pc.message);
const moved = await stack();
dap.check('the Call Stack keeps D and shows A in frame 2',
  moved.length === 5 && moved[0].line === line && moved[2].name.startsWith('A') &&
    BigInt(moved[2].instructionPointerReference) === 0xcn, moved);
// The views are read again after the write, as an IDE refreshes them.
const frameZeroAgain = await registersOf(moved[0]);
const a = await dap.request('setVariable', { variablesReference: frameZeroAgain, name: 'a', value: '0x5' });
dap.check("the Registers view sets a in frame 0", a.success && Number(a.body?.value) === 5, a.body ?? a.message);
const value = await dap.request('evaluate', { expression: '$a', frameId: moved[0]?.id, context: 'watch' });
dap.check('$a reads the new value', value.success && Number(value.body.result) === 5, value.body ?? value.message);

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
