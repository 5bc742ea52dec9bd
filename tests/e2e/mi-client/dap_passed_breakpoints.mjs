// The IDE's Next over a call through cdt-gdb-adapter's debug adapter
// (installed in CLIENT_DIR), with a line breakpoint on the call's return
// (the line after LINE) that does not stop: a condition that never holds
// (KIND "condition") or a hit count still to come (KIND "hit-count").
// Stopped at the breakpoint on the call's line LINE, Next by GRANULARITY
// ("line" or "instruction") stops at the return, for the step, once.
// Usage: node dap_passed_breakpoints.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE KIND GRANULARITY
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, kind, granularity] = process.argv.slice(2);
if (!granularity) {
  console.error('usage: node dap_passed_breakpoints.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE KIND GRANULARITY');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

// The next stop within ten seconds; null when none comes.
function nextStop() {
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), 10000));
  return Promise.race([dap.nextEvent('stopped'), timer]);
}

async function topLine(threadId) {
  const trace = await dap.request('stackTrace', { threadId });
  return trace.body?.stackFrames?.[0]?.line;
}

const launched = await dap.launch(wrapper, program);
const atReturn = kind === 'condition' ? { condition: '$a == 0x123456789' } : { hitCondition: '> 3' };
const set = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line }, { line: line + 1, ...atReturn }],
});
dap.check(`breakpoints at the call and, with a ${kind}, at its return`,
  set.success && set.body?.breakpoints?.length === 2, set.body ?? set.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

const atCall = await nextStop();
dap.check('the stop at the call', atCall?.body?.reason === 'breakpoint', atCall?.body);
const threadId = atCall?.body?.threadId;
dap.check(`the call is on line ${line}`, await topLine(threadId) === line, line);

const next = await dap.request('next', { threadId, granularity });
dap.check('Next is taken', next.success, next.message);
const stepped = await nextStop();
dap.check('Next stops for the step', stepped?.body?.reason === 'step', stepped?.body);
if (stepped !== null)
  dap.check(`Next stops at the return on line ${line + 1}`,
    await topLine(stepped.body.threadId) === line + 1, line + 1);
await new Promise((resolve) => setTimeout(resolve, 500));
dap.check('the step\'s stop is told once', !dap.events.some((event) => event.event === 'stopped'),
  dap.events.filter((event) => event.event === 'stopped'));

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
