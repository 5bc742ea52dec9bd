// Steps through the example program as an IDE does, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR) over the Debug
// Adapter Protocol: a breakpoint at the source line of LOOP, the stop
// there, threads, stackTrace, scopes, variables and a register, next,
// continue round the loop to the breakpoint again, disconnect. The GDB
// version that WRAPPER
// answers decides how the adapter writes the breakpoint's location
// (--source and --line from GDB 8 on, "file:line" before).
// Usage: node dap_steps.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { basename } from 'node:path';
import { DapClient } from '../mi-client/dap_client.mjs';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_steps.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

// The top frame of the thread, checked to be at the source line.
async function topFrameAt(what, threadId, expectedLine) {
  const trace = await dap.request('stackTrace', { threadId });
  const top = trace.body?.stackFrames?.[0];
  dap.check(what, top?.line === expectedLine && basename(top?.source?.path ?? '') === basename(source), top);
  return top;
}

const launched = await dap.launch(wrapper, program);
const set = await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
const breakpoint = set.body?.breakpoints?.[0];
dap.check('breakpoint at the line', set.success && breakpoint?.verified && breakpoint?.line === line,
  set.body ?? set.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

const stopped = await dap.nextEvent('stopped');
dap.check('stop at the breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const threads = await dap.request('threads');
dap.check('threads', threads.success && threads.body.threads.some((thread) => thread.id === threadId),
  threads.body);
const top = await topFrameAt('stopped on the line', threadId, line);

const scopes = await dap.request('scopes', { frameId: top?.id });
dap.check('scopes', scopes.success && scopes.body.scopes.length > 0, scopes.body ?? scopes.message);
// The program has no variables of its own; its registers are read as an
// IDE's watch expression: C holds the 3 that main loads before LOOP.
const localScope = scopes.body?.scopes?.find((scope) => scope.name === 'Local');
const variables = await dap.request('variables', { variablesReference: localScope?.variablesReference });
dap.check('variables', variables.success && variables.body.variables.length === 0,
  variables.body ?? variables.message);
const register = await dap.request('evaluate', { expression: '$c', frameId: top?.id, context: 'watch' });
dap.check('a register', register.success && register.body.result === '3', register.body ?? register.message);

const next = await dap.request('next', { threadId });
dap.check('next', next.success, next.message);
const stepped = await dap.nextEvent('stopped');
dap.check('next stops', stepped.body.reason === 'step', stepped.body);
await topFrameAt('next reaches the following line', threadId, line + 1);

const continued = await dap.request('continue', { threadId });
dap.check('continue', continued.success, continued.message);
const again = await dap.nextEvent('stopped');
dap.check('continue stops at the breakpoint again', again.body.reason === 'breakpoint', again.body);
await topFrameAt('back on the line', threadId, line);

await dap.disconnect();
dap.finish();
