// Drives tavrel through cdt-gdb-adapter's debug adapter (installed in
// CLIENT_DIR), as an IDE would, over the Debug Adapter Protocol: launch with
// the GDB wrapper, a breakpoint at a source line, the stop there, the
// registers, a pause of the running program, and the disconnect.
// Usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { spawn } from 'node:child_process';
import { join } from 'node:path';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_session.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
  process.exit(2);
}
const line = Number(lineText);
const adapter = spawn(
  process.execPath,
  [join(clientDir, 'node_modules/cdt-gdb-adapter/dist/debugAdapter.js')],
  { stdio: ['pipe', 'pipe', 'inherit'] },
);

let failures = 0;
function check(what, ok, detail) {
  console.log(`${ok ? 'ok' : 'FAILED'} ${what}${ok ? '' : ': ' + JSON.stringify(detail)}`);
  if (!ok) failures++;
}

const deadline = setTimeout(() => {
  console.log('FAILED timeout');
  adapter.kill('SIGKILL');
  process.exit(2);
}, 60000);

// The adapter's messages: Content-Length framed JSON.
let buffer = Buffer.alloc(0);
let seq = 1;
const waiting = new Map();
const events = [];
const eventWaiters = [];
adapter.stdout.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (;;) {
    const end = buffer.indexOf('\r\n\r\n');
    if (end < 0) return;
    const length = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, end).toString())[1]);
    if (buffer.length < end + 4 + length) return;
    const message = JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString());
    buffer = buffer.subarray(end + 4 + length);
    if (message.type === 'response') {
      waiting.get(message.request_seq)?.(message);
      waiting.delete(message.request_seq);
    } else if (message.type === 'event') {
      events.push(message);
      for (const waiter of eventWaiters.splice(0)) waiter();
    }
  }
});

function request(command, args = {}) {
  const message = { seq: seq++, type: 'request', command, arguments: args };
  const text = JSON.stringify(message);
  adapter.stdin.write(`Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
  return new Promise((resolve) => waiting.set(message.seq, resolve));
}

// The first event of that name not taken yet, waiting for it.
async function nextEvent(name) {
  for (;;) {
    const index = events.findIndex((event) => event.event === name);
    if (index >= 0) return events.splice(index, 1)[0];
    await new Promise((resolve) => eventWaiters.push(resolve));
  }
}

const initialized = await request('initialize', { adapterID: 'tavrel', linesStartAt1: true });
check('initialize', initialized.success, initialized.message);
const launched = request('launch', {
  gdb: wrapper,
  program,
  gdbAsync: false,
  gdbNonStop: false,
  gdbArguments: ['--nx', '--disable-web-server'],
});
await nextEvent('initialized');
const breakpoints = await request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line }],
});
check(
  'breakpoint on the label',
  breakpoints.success && breakpoints.body.breakpoints[0]?.verified,
  breakpoints.body ?? breakpoints.message,
);
const launchAnswer = await launched;
check('launch', launchAnswer.success, launchAnswer.message);
await request('configurationDone');

const stopped = await nextEvent('stopped');
check('stop at the breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const trace = await request('stackTrace', { threadId });
const top = trace.body?.stackFrames?.[0];
check('stopped on the line', top?.line === line && top?.source?.path?.endsWith(source.split('/').pop()), top);

const scopes = await request('scopes', { frameId: top.id });
const registerScope = scopes.body?.scopes?.find((scope) => scope.name === 'Registers');
check('a registers scope', !!registerScope, scopes.body ?? scopes.message);
if (registerScope) {
  const registers = await request('variables', { variablesReference: registerScope.variablesReference });
  const names = (registers.body?.variables ?? []).map((variable) => variable.name);
  check('registers read', names.includes('pc') && names.includes('a'), registers.body ?? registers.message);
}

await request('setBreakpoints', { source: { path: source }, breakpoints: [] });
const continued = await request('continue', { threadId });
check('continue', continued.success, continued.message);
await new Promise((resolve) => setTimeout(resolve, 500));
const paused = await request('pause', { threadId });
check('pause', paused.success, paused.message);
const interrupted = await nextEvent('stopped');
check('a pause stops the running program', ['pause', 'signal'].includes(interrupted.body.reason), interrupted.body);

const disconnected = await request('disconnect', {});
check('disconnect', disconnected.success, disconnected.message);
clearTimeout(deadline);
adapter.stdin.end();
adapter.kill();
process.exit(failures === 0 ? 0 : 1);
