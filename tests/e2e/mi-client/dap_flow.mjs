// An IDE through cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR),
// started with the GDB wrapper, along a flow of steps given as arguments:
//   break:NAME    a function breakpoint at NAME, beside those set before
//   ibreak:ADDR   an instruction breakpoint at ADDR, beside those set before
//   clear         the function and instruction breakpoints removed
//   start         the program started, up to its first stop
//   continue      the program continued, up to its next stop
//   next, step    Step Over and Step Into by line, up to their stop
//   stepi         one instruction (Step Into by instruction), up to its stop
//   @ADDRESS      the last stop at ADDRESS, as the Call Stack shows it
//   frames=N      the Call Stack of the last stop N frames deep
//   REG=VALUE     register REG of frame 0 set from the Registers view to
//                 VALUE: answered with it and shown by the view
// A step is given ten seconds to stop. The adapter keeps the object it made
// for a register at every later stop at the same stack depth, so a write
// after the program moved frame 0 into another function (a pc written, a
// tail jump, a bank switch) goes through the object made before, with
// --frame 0.
// With DAP_LOAD_MODULE set, the debugger loads that module file too.
// Usage: node dap_flow.mjs CLIENT_DIR WRAPPER PROGRAM STEP...
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, ...steps] = process.argv.slice(2);
if (steps.length === 0) {
  console.error('usage: node dap_flow.mjs CLIENT_DIR WRAPPER PROGRAM STEP...');
  process.exit(2);
}
const dap = new DapClient(clientDir);

const module = process.env.DAP_LOAD_MODULE;
const launched = await dap.launch(wrapper, program, [
  '--nx',
  '--disable-web-server',
  ...(module ? ['--load-module', module] : []),
]);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);

const breakpoints = [];
const instructionBreakpoints = [];
let threadId = 1;
let stops = 0;
let depth = 0;

async function stopAfter(what, request) {
  const answer = await request();
  dap.check(`${what} is taken`, answer.success, answer.message);
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  const stopped = await Promise.race([dap.nextEvent('stopped'), timer]);
  if (!dap.check(`${what} stops`, stopped !== null, null))
    dap.finish();
  threadId = stopped.body.threadId;
  stops++;
  const frames = (await dap.request('stackTrace', { threadId })).body?.stackFrames ?? [];
  const top = frames[0];
  depth = frames.length;
  console.log(`stop ${stops} (${what}) at ${top?.instructionPointerReference} in ${top?.name}`);
  return top;
}

let top;
for (const step of steps) {
  if (step.startsWith('break:')) {
    breakpoints.push({ name: step.slice(6) });
    const set = await dap.request('setFunctionBreakpoints', { breakpoints });
    dap.check(`a breakpoint at ${step.slice(6)}`, set.success, set.body ?? set.message);
  } else if (step.startsWith('ibreak:')) {
    instructionBreakpoints.push({ instructionReference: step.slice(7) });
    const set = await dap.request('setInstructionBreakpoints', {
      breakpoints: instructionBreakpoints,
    });
    dap.check(`a breakpoint at ${step.slice(7)}`, set.success, set.body ?? set.message);
  } else if (step === 'clear') {
    breakpoints.length = 0;
    instructionBreakpoints.length = 0;
    const set = await dap.request('setFunctionBreakpoints', { breakpoints });
    dap.check('the breakpoints removed', set.success, set.body ?? set.message);
    const setAt = await dap.request('setInstructionBreakpoints', { breakpoints: [] });
    dap.check('the instruction breakpoints removed', setAt.success, setAt.body ?? setAt.message);
  } else if (step === 'start') {
    top = await stopAfter(step, () => dap.request('configurationDone'));
  } else if (step === 'continue') {
    top = await stopAfter(step, () => dap.request('continue', { threadId }));
  } else if (step === 'stepi') {
    top = await stopAfter(step, () => dap.request('stepIn', { threadId, granularity: 'instruction' }));
  } else if (step === 'next' || step === 'step') {
    const request = step === 'next' ? 'next' : 'stepIn';
    top = await stopAfter(step, () => dap.request(request, { threadId }));
  } else if (step.startsWith('@')) {
    dap.check(`stop ${stops} at ${step.slice(1)}`, top?.instructionPointerReference === step.slice(1), top);
  } else if (step.startsWith('frames=')) {
    dap.check(`stop ${stops} ${step.slice(7)} frames deep`, depth === Number(step.slice(7)), depth);
  } else {
    const [name, value] = step.split('=');
    const scopes = await dap.request('scopes', { frameId: top?.id });
    const registers =
      scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
    await dap.request('variables', { variablesReference: registers });
    const set = await dap.request('setVariable', { variablesReference: registers, name, value });
    dap.check(`stop ${stops}: the Registers view sets ${step}`,
      set.success && Number(set.body?.value) === Number(value), set.body ?? set.message);
    const rows = (await dap.request('variables', { variablesReference: registers })).body?.variables ?? [];
    const row = rows.find((shown) => shown.name === name);
    dap.check(`stop ${stops}: the Registers view shows ${step}`,
      row !== undefined && Number(row.value) === Number(value), row);
  }
}

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
