// The IDE's instruction breakpoints and Step Into through cdt-gdb-adapter's
// debug adapter (installed in CLIENT_DIR), in the demo built without -g,
// where Step Into in bump runs to its return: stopped at bump with a
// second breakpoint at STORE (bump's store of count) that is then removed,
// Step Into passes STORE and stops in LOOP at RETURN, once; stopped at
// bump again and STORE's breakpoint set there, Step Into stops at STORE as
// a breakpoint. No stop for a signal, and no request fails.
// Usage: node dap_breakpoint_words.mjs CLIENT_DIR WRAPPER PROGRAM BUMP STORE RETURN
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, bump, store, returnAddress] = process.argv.slice(2);
if (!returnAddress) {
  console.error('usage: node dap_breakpoint_words.mjs CLIENT_DIR WRAPPER PROGRAM BUMP STORE RETURN');
  process.exit(2);
}
const dap = new DapClient(clientDir);

async function setAt(addresses) {
  const set = await dap.request('setInstructionBreakpoints', {
    breakpoints: addresses.map((instructionReference) => ({ instructionReference })),
  });
  dap.check(`instruction breakpoints at ${addresses.join(', ') || 'none'}`, set.success,
    set.body ?? set.message);
}

async function topAddress(threadId) {
  const trace = await dap.request('stackTrace', { threadId });
  return trace.body?.stackFrames?.[0]?.instructionPointerReference;
}

// The next stop within ten seconds; null when none comes.
function nextStop() {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  return Promise.race([dap.nextEvent('stopped'), timer]);
}

// Step Into from the stop; the stop it ends at, after which no other comes.
async function stepIn(threadId, reason, at) {
  const answer = await dap.request('stepIn', { threadId });
  dap.check('Step Into is taken', answer.success, answer.message);
  const stopped = await nextStop();
  dap.check(`Step Into stops for a ${reason}`, stopped?.body?.reason === reason, stopped?.body);
  if (stopped === null) return threadId;
  const reached = await topAddress(stopped.body.threadId);
  dap.check(`Step Into stops at ${at}`, BigInt(reached ?? -1) === BigInt(at), reached);
  await new Promise((resolve) => setTimeout(resolve, 500));
  dap.check('the step\'s stop is told once', !dap.events.some((event) => event.event === 'stopped'),
    dap.events.filter((event) => event.event === 'stopped'));
  return stopped.body.threadId;
}

const launched = await dap.launch(wrapper, program);
await setAt([bump, store]);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
let stopped = await nextStop();
dap.check('the stop at bump', BigInt(await topAddress(stopped?.body?.threadId) ?? -1) === BigInt(bump),
  stopped?.body);
let threadId = stopped?.body?.threadId;

await setAt([bump]);
threadId = await stepIn(threadId, 'step', returnAddress);

await dap.request('continue', { threadId });
stopped = await nextStop();
dap.check('the stop at bump again', stopped !== null, stopped?.body);
threadId = stopped?.body?.threadId ?? threadId;
await setAt([bump, store]);
await stepIn(threadId, 'breakpoint', store);

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
