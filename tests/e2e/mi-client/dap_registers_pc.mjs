// An IDE's Registers view and Watch view through cdt-gdb-adapter's debug
// adapter (installed in CLIENT_DIR), started with the GDB wrapper on the
// demo, stopped at LOOP on LINE: a set from the Registers view, Watches of
// $pc and $c made there, a set again and a Step Over, pc set then into the
// subroutine (at SUBROUTINE, a frame of another function at the same stack
// depth, so the adapter keeps its objects), a set again, and again after a
// Step Into and a Step Over. Every write is answered with its value and
// shown by the view; the Call Stack follows pc; each Watch reads what the
// view and the Call Stack show, also after a write of another register and
// a step. The Watches made at LOOP belong to LOOP's frame: at the stop of
// the write of pc they read the subroutine's frame 0, and once the Step
// Into has run the program on in the subroutine they are out of scope. The
// adapter's first read of each then fails, as it does on GDB (it deletes
// its object twice, and the second delete finds none); its next read makes
// the Watch anew, which reads what the view and the Call Stack show.
// Usage: node dap_registers_pc.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, subroutine] = process.argv.slice(2);
if (!subroutine) {
  console.error('usage: node dap_registers_pc.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE SUBROUTINE');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const placed = await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
dap.check('the breakpoint at LOOP', placed.success, placed.body ?? placed.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
const stopped = await dap.nextEvent('stopped');
dap.check('stop at LOOP', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
// The breakpoint goes, so that the steps run on from LOOP.
await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [] });

const topFrame = async () => (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
const registersOf = async (frame) => {
  const scopes = await dap.request('scopes', { frameId: frame?.id });
  return scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
};
const shownRegister = async (registers, name) => {
  const rows = (await dap.request('variables', { variablesReference: registers })).body?.variables ?? [];
  return rows.find((row) => row.name === name)?.value;
};
const watch = async (expression, frame) =>
  dap.request('evaluate', { expression, frameId: frame?.id, context: 'watch' });

async function setRegister(where, name, value) {
  const frame = await topFrame();
  const registers = await registersOf(frame);
  await dap.request('variables', { variablesReference: registers });
  const set = await dap.request('setVariable', { variablesReference: registers, name, value });
  dap.check(`${where}: the Registers view sets ${name}`,
    set.success && BigInt(set.body?.value ?? -1) === BigInt(value), set.body ?? set.message);
  const shown = await shownRegister(await registersOf(await topFrame()), name);
  dap.check(`${where}: the Registers view shows ${name}`, shown !== undefined && BigInt(shown) === BigInt(value),
    shown);
}

// Each Watch reads the value that the Registers view and the Call Stack show.
async function watchesRead(where) {
  const frame = await topFrame();
  const pc = await watch('$pc', frame);
  dap.check(`${where}: the Watch of $pc reads the Call Stack's pc`,
    pc.success && BigInt(pc.body.result) === BigInt(frame?.instructionPointerReference ?? -1),
    { watch: pc.body ?? pc.message, frame });
  const c = await watch('$c', frame);
  const shownC = await shownRegister(await registersOf(frame), 'c');
  dap.check(`${where}: the Watch of $c reads the Registers view's c`,
    c.success && shownC !== undefined && BigInt(c.body.result) === BigInt(shownC),
    { watch: c.body ?? c.message, view: shownC });
}

async function step(request) {
  const answer = await dap.request(request, { threadId });
  dap.check(`${request} is taken`, answer.success, answer.message);
  const done = await dap.nextEvent('stopped');
  dap.check(`${request} stops`, done.body.reason === 'step', done.body);
}

// The Registers view's object of a is older than the Watches' objects,
// as where an IDE shows the view before the Watches are made.
await setRegister('at LOOP', 'a', '0x4');
await watchesRead('at LOOP');
await setRegister('at LOOP', 'a', '0x5');
await step('next');
await watchesRead('after the write of a and a Step Over');
await setRegister('in LOOP', 'pc', subroutine);
const moved = await topFrame();
dap.check('the Call Stack follows pc into the subroutine',
  moved?.name?.startsWith('bump') && BigInt(moved.instructionPointerReference) === BigInt(subroutine), moved);
await watchesRead('after the write of pc');
await setRegister('in the subroutine', 'a', '0x6');
await step('stepIn');
for (const expression of ['$pc', '$c']) {
  const gone = await watch(expression, await topFrame());
  dap.check(`after a Step Into: the first read of the Watch of ${expression} finds its object gone`,
    !gone.success && gone.message === 'Variable object not found', gone.body ?? gone.message);
}
await watchesRead('after a Step Into');
await setRegister('after a Step Into', 'a', '0x7');
await step('next');
await watchesRead('after a Step Over');

await dap.disconnect();
dap.check('no other request failed',
  JSON.stringify(dap.failedRequests) === JSON.stringify(['evaluate', 'evaluate']), dap.failedRequests);
dap.finish();
