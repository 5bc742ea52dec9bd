// The IDE's Step Over and Step Into in code without line information,
// through cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR): the
// demo built without -g, stopped in bump by a function breakpoint that is
// then cleared (set again and continued to for the next way), steps out of bump to its caller LOOP at RETURN (the
// instruction pointer as the adapter shows it), once for each way of
// stepping, each within the ten seconds given to it.
// Usage: node dap_no_lines.mjs CLIENT_DIR WRAPPER PROGRAM RETURN
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, returnAddress] = process.argv.slice(2);
if (!returnAddress) {
  console.error('usage: node dap_no_lines.mjs CLIENT_DIR WRAPPER PROGRAM RETURN');
  process.exit(2);
}
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);

// The stop at bump's breakpoint, from the start; the breakpoint cleared.
async function stopInBump(start) {
  const set = await dap.request('setFunctionBreakpoints', { breakpoints: [{ name: 'bump' }] });
  dap.check('a breakpoint at bump', set.success, set.body ?? set.message);
  await start();
  const stopped = await dap.nextEvent('stopped');
  dap.check('the stop at bump', stopped.body.reason === 'function breakpoint' ||
            stopped.body.reason === 'breakpoint', stopped.body);
  const cleared = await dap.request('setFunctionBreakpoints', { breakpoints: [] });
  dap.check('bump\'s breakpoint cleared', cleared.success, cleared.message);
  return stopped.body.threadId;
}

async function topAddress(threadId) {
  const trace = await dap.request('stackTrace', { threadId });
  return trace.body?.stackFrames?.[0]?.instructionPointerReference;
}

let threadId = await stopInBump(() => dap.request('configurationDone'));
for (const step of ['next', 'stepIn']) {
  if (step !== 'next')
    threadId = await stopInBump(() => dap.request('continue', { threadId }));
  const answer = await dap.request(step, { threadId });
  dap.check(`${step} is taken`, answer.success, answer.message);
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  const stopped = await Promise.race([dap.nextEvent('stopped'), timer]);
  dap.check(`${step} stops`, stopped !== null && stopped.body.reason === 'step', stopped?.body);
  if (stopped === null) break;
  threadId = stopped.body.threadId;
  const at = await topAddress(threadId);
  dap.check(`${step} stops in LOOP at ${returnAddress}`, at === returnAddress, at);
}

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
