// The calculator's sleep through cdt-gdb-adapter's debug adapter (installed
// in CLIENT_DIR), started with the GDB wrapper on PROGRAM, a page-0 program
// (SOURCE) that toggles the display and sleeps at its power-off until a
// key wakes it at address 0; keys come from the web front end's /rpc at
// PORT. From the stop at main: a log point on the power-off logs once and
// the calculator sleeps, with no stop and no Call Stack; a Pause of the
// sleeping calculator is a SIGINT stop, also with a breakpoint on the wake
// address, and a Continue after it sleeps on (so after a Pause clicked two
// and three times: one stop, no run told, the pc read), until a key wakes
// it there.
// A pc set in the Registers view at the sleep's rest ends the sleep, and a
// wake passes the breakpoint on the wake address that a step over the
// power-off hit.
// Usage: node dap_sleep.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE PORT [wake]
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, port, mode] = process.argv.slice(2);
// The calculator's program never takes a key: after one key's wake it no
// longer sleeps, so the wake from a step's rest runs in a session of its
// own (MODE "wake").
const wakeOnly = mode === 'wake';
if (!port) {
  console.error('usage: node dap_sleep.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE PORT');
  process.exit(2);
}
const mainLine = 7;
const powerOffLine = 8;
const wakeLine = 3;
const anyKey = 0xc3;
const dap = new DapClient(clientDir);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the adapter told as output so far, taken out of the events.
let told = '';
function takeOutput() {
  for (let i = dap.events.length - 1; i >= 0; i--)
    if (dap.events[i].event === 'output') told = dap.events.splice(i, 1)[0].body.output + told;
  return told;
}

const stops = () => dap.events.filter((event) => event.event === 'stopped');

// A key pressed on the web front end: its press, and its release 100 ms
// later, posted to /rpc.
async function pressKey(code) {
  for (const method of ['key_press', 'key_release']) {
    const body = JSON.stringify({ jsonrpc: '2.0', method, params: { code, timestamp: Date.now() } });
    await fetch(`http://127.0.0.1:${port}/rpc`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
    });
    if (method === 'key_press') await pause(100);
  }
}

async function setBreakpoints(breakpoints) {
  const set = await dap.request('setBreakpoints', { source: { path: source }, breakpoints });
  dap.check(`breakpoints ${JSON.stringify(breakpoints)}`, set.success, set.body ?? set.message);
}

const launched = await dap.launch(wrapper, program, ['--nx', '-p', port]);
await setBreakpoints([{ line: mainLine }]);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
let stopped = await dap.nextEvent('stopped');
dap.check('the run stops at main', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;

// The next stop within ten seconds; null when none comes.
function nextStop() {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  return Promise.race([dap.nextEvent('stopped'), timer]);
}

async function lineOfStop(stop) {
  const trace = await dap.request('stackTrace', { threadId: stop?.body?.threadId ?? threadId });
  return trace.body?.stackFrames?.[0]?.line;
}

async function stepInstruction() {
  await dap.request('next', { threadId, granularity: 'instruction' });
  return nextStop();
}

// A breakpoint on the wake address that a step over the power-off hit: a
// Continue and a key pass it at the wake, which runs on to the breakpoint
// on the power-off; the arrival at the wake address is told once.
if (wakeOnly) {
  await setBreakpoints([{ line: powerOffLine }, { line: wakeLine }]);
  await dap.request('continue', { threadId });
  stopped = await nextStop();
  dap.check('a Continue stops at the power-off',
    stopped?.body?.reason === 'breakpoint' && (await lineOfStop(stopped)) === powerOffLine, stopped?.body);
  stopped = await stepInstruction();
  dap.check('the step over the power-off hits the wake address',
    stopped?.body?.reason === 'breakpoint' && (await lineOfStop(stopped)) === wakeLine, stopped?.body);
  await dap.request('continue', { threadId });
  await pause(500);
  dap.check('the Continue sleeps on', stops().length === 0, stops());
  await pressKey(anyKey);
  stopped = await nextStop();
  dap.check('the wake passes the wake address and stops at the power-off',
    stopped?.body?.reason === 'breakpoint' && (await lineOfStop(stopped)) === powerOffLine, stopped?.body);
  await dap.disconnect();
  dap.finish();
}

// The Registers view sets pc at the sleep's rest, after a step over the
// power-off and after a Pause of the sleeping calculator: the write ends
// the sleep, and a Continue runs from the written pc (past the power-off)
// to main, with no key.
const pastPowerOff = '0x7';
async function setPcInRegistersView() {
  const frame = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
  const scopes = await dap.request('scopes', { frameId: frame?.id });
  const reference = scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
  await dap.request('variables', { variablesReference: reference });
  const pc = await dap.request('setVariable', { variablesReference: reference, name: 'pc', value: pastPowerOff });
  dap.check('the Registers view sets pc at the rest', pc.success, pc.body ?? pc.message);
}
await stepInstruction();
stopped = await stepInstruction();
dap.check('the step over the power-off rests at the wake address', (await lineOfStop(stopped)) === wakeLine,
  stopped?.body);
await setPcInRegistersView();
await dap.request('continue', { threadId });
stopped = await nextStop();
dap.check('a Continue from the pc written after the step stops at main without a key',
  stopped?.body?.reason === 'breakpoint' && (await lineOfStop(stopped)) === mainLine, stopped?.body);
await dap.request('continue', { threadId });
await pause(1000);
await dap.request('pause', { threadId });
stopped = await nextStop();
dap.check('the Pause of the sleep stops it', stopped?.body?.reason === 'SIGINT', stopped?.body);
await setPcInRegistersView();
await dap.request('continue', { threadId });
stopped = await nextStop();
dap.check('a Continue from the pc written after the Pause stops at main without a key',
  stopped?.body?.reason === 'breakpoint' && (await lineOfStop(stopped)) === mainLine, stopped?.body);

await setBreakpoints([{ line: mainLine }, { line: powerOffLine, logMessage: 'at the power-off' }]);
takeOutput();
told = '';
await dap.request('continue', { threadId });
await pause(1500);
const logged = (takeOutput().match(/at the power-off/g) ?? []).length;
dap.check('the log point logs once and the calculator sleeps', logged === 1, told);
dap.check('no stop while it sleeps', stops().length === 0, stops());
const trace = await dap.request('stackTrace', { threadId });
dap.check('no Call Stack while it sleeps',
  !trace.success || (trace.body?.stackFrames ?? []).length === 0, trace.body ?? trace.message);

// A Pause of the sleeping calculator, then a Continue: without and with a
// breakpoint on the wake address.
for (const breakpoints of [[{ line: mainLine }], [{ line: mainLine }, { line: wakeLine }]]) {
  const paused = await dap.request('pause', { threadId });
  dap.check('pause', paused.success, paused.message);
  stopped = await dap.nextEvent('stopped');
  dap.check(`a Pause of the sleeping calculator is a SIGINT stop (${breakpoints.length} breakpoints)`,
    stopped.body.reason === 'SIGINT', stopped.body);
  await setBreakpoints(breakpoints);
  await dap.request('continue', { threadId });
  await pause(1000);
  dap.check('a Continue after the Pause sleeps on', stops().length === 0, stops());
}
// A Pause clicked twice, and three times, while the calculator sleeps (the
// pause requests sent in one go): one SIGINT stop and no run told after it,
// the pc read at once as 0x0000; a Continue after it sleeps on.
for (const clicks of [2, 3]) {
  dap.events.splice(0, dap.events.length, ...dap.events.filter((event) => event.event !== 'continued'));
  const paused = await Promise.all(Array.from({ length: clicks }, () => dap.request('pause', { threadId })));
  dap.check(`${clicks} Pauses in one go`, paused.every((answer) => answer.success),
    paused.map((answer) => answer.message));
  stopped = await nextStop();
  dap.check(`${clicks} Pauses of the sleeping calculator are a SIGINT stop`, stopped?.body?.reason === 'SIGINT',
    stopped?.body);
  await pause(300);
  const after = dap.events.filter((event) => event.event === 'stopped' || event.event === 'continued');
  dap.check(`${clicks} Pauses tell no other stop and no run`, after.length === 0, after);
  const top = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
  const pc = await dap.request('evaluate', { expression: '$pc', frameId: top?.id, context: 'watch' });
  dap.check(`the pc after ${clicks} Pauses reads 0x0000`, pc.body?.result === '0x0000', pc.body ?? pc.message);
  await dap.request('continue', { threadId });
  await pause(1000);
  dap.check(`a Continue after ${clicks} Pauses sleeps on`, stops().length === 0, stops());
}
await pressKey(anyKey);
stopped = await dap.nextEvent('stopped');
dap.check('the key stops it at the wake address', stopped.body.reason === 'breakpoint', stopped.body);
const woken = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
dap.check('on the wake line', woken?.line === wakeLine, woken);

await dap.disconnect();
dap.finish();
