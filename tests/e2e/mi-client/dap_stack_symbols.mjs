// The IDE's Call Stack of a program linked without debug information,
// through cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR): a
// function breakpoint at bump stops there, and each frame of the stack is
// named by the function its symbols give (bump, called from LOOP), with no
// source, as GDB names the frames of code without line information.
// Usage: node dap_stack_symbols.mjs CLIENT_DIR WRAPPER PROGRAM
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program] = process.argv.slice(2);
if (!program) {
  console.error('usage: node dap_stack_symbols.mjs CLIENT_DIR WRAPPER PROGRAM');
  process.exit(2);
}
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const breakpoints = await dap.request('setFunctionBreakpoints', { breakpoints: [{ name: 'bump' }] });
dap.check('function breakpoint at bump', breakpoints.success && breakpoints.body?.breakpoints?.[0]?.verified,
  breakpoints.body ?? breakpoints.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
const stopped = await dap.nextEvent('stopped');
dap.check('stop at bump', stopped.body.reason === 'function breakpoint' || stopped.body.reason === 'breakpoint',
  stopped.body);
const trace = await dap.request('stackTrace', { threadId: stopped.body.threadId });
const frames = (trace.body?.stackFrames ?? []).map((frame) => ({ name: frame.name, source: frame.source ?? null }));
dap.check('the Call Stack names each function', JSON.stringify(frames) ===
  JSON.stringify([{ name: 'bump', source: null }, { name: 'LOOP', source: null }]), trace.body ?? trace.message);

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
