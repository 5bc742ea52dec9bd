// Steps through the example program as an IDE does, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR) over the Debug
// Adapter Protocol: a breakpoint at the source line of LOOP, the stop
// there, threads, stackTrace, scopes, variables, next, continue round the
// loop to the breakpoint again, disconnect. The GDB version that WRAPPER
// answers decides how the adapter writes the breakpoint's location
// (--source and --line from GDB 8 on, "file:line" before).
// Usage: node dap_steps.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { spawn } from 'node:child_process';
import { basename, join } from 'node:path';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_steps.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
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

// Content-Length framed JSON messages; answers by request number, events
// in arrival order.
let input = Buffer.alloc(0);
let seq = 1;
const answers = new Map();
const events = [];
let eventArrived = () => {};
adapter.stdout.on('data', (chunk) => {
  input = Buffer.concat([input, chunk]);
  for (;;) {
    const end = input.indexOf('\r\n\r\n');
    if (end < 0) return;
    const length = Number(/Content-Length: (\d+)/.exec(input.subarray(0, end).toString())[1]);
    if (input.length < end + 4 + length) return;
    const message = JSON.parse(input.subarray(end + 4, end + 4 + length).toString());
    input = input.subarray(end + 4 + length);
    if (message.type === 'response') answers.get(message.request_seq)?.(message);
    if (message.type === 'event') {
      events.push(message);
      eventArrived();
    }
  }
});

function request(command, args = {}) {
  const text = JSON.stringify({ seq, type: 'request', command, arguments: args });
  const answer = new Promise((resolve) => answers.set(seq, resolve));
  seq++;
  adapter.stdin.write(`Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
  return answer;
}

async function nextEvent(name) {
  for (;;) {
    const index = events.findIndex((event) => event.event === name);
    if (index >= 0) return events.splice(index, 1)[0];
    await new Promise((resolve) => (eventArrived = resolve));
  }
}

// The top frame of the thread, checked to be at the source line.
async function topFrameAt(what, threadId, expectedLine) {
  const trace = await request('stackTrace', { threadId });
  const top = trace.body?.stackFrames?.[0];
  check(what, top?.line === expectedLine && basename(top?.source?.path ?? '') === basename(source), top);
  return top;
}

const initialized = await request('initialize', {
  adapterID: 'tavrel',
  linesStartAt1: true,
  pathFormat: 'path',
});
check('initialize', initialized.success, initialized.message);
const launched = request('launch', {
  gdb: wrapper,
  program,
  gdbAsync: false,
  gdbNonStop: false,
  gdbArguments: ['--nx', '--disable-web-server'],
});
await nextEvent('initialized');
const set = await request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
const breakpoint = set.body?.breakpoints?.[0];
check('breakpoint at the line', set.success && breakpoint?.verified && breakpoint?.line === line, set.body ?? set.message);
const launchAnswer = await launched;
check('launch', launchAnswer.success, launchAnswer.message);
await request('configurationDone');

const stopped = await nextEvent('stopped');
check('stop at the breakpoint', stopped.body.reason === 'breakpoint', stopped.body);
const threadId = stopped.body.threadId;
const threads = await request('threads');
check('threads', threads.success && threads.body.threads.some((thread) => thread.id === threadId), threads.body);
const top = await topFrameAt('stopped on the line', threadId, line);

const scopes = await request('scopes', { frameId: top?.id });
check('scopes', scopes.success && scopes.body.scopes.length > 0, scopes.body ?? scopes.message);
const registerScope = scopes.body?.scopes?.find((scope) => scope.name === 'Registers');
const variables = await request('variables', { variablesReference: registerScope?.variablesReference });
const names = (variables.body?.variables ?? []).map((variable) => variable.name);
check('variables', variables.success && names.includes('c'), variables.body ?? variables.message);

const next = await request('next', { threadId });
check('next', next.success, next.message);
const stepped = await nextEvent('stopped');
check('next stops', stepped.body.reason === 'step', stepped.body);
await topFrameAt('next reaches the following line', threadId, line + 1);

const continued = await request('continue', { threadId });
check('continue', continued.success, continued.message);
const again = await nextEvent('stopped');
check('continue stops at the breakpoint again', again.body.reason === 'breakpoint', again.body);
await topFrameAt('back on the line', threadId, line);

const disconnected = await request('disconnect', {});
check('disconnect', disconnected.success, disconnected.message);
clearTimeout(deadline);
adapter.stdin.end();
adapter.kill();
process.exit(failures === 0 ? 0 : 1);
