// Keys typed with rollover through cdt-gdb-adapter's debug adapter
// (installed in CLIENT_DIR), started with the GDB wrapper on PROGRAM, the
// recording stand-in of tests/fixtures/recording_os (SOURCE), with a log
// point where it reads the keys: the adapter continues each stop of the
// log point at once. The keys 54, 118, 134 and 53, each pressed 30 ms after
// the one before and held 0.1 s, come from the web front end's /rpc at
// PORT once the calculator sleeps: every one is read, in order, and the
// program reaches DONE, where a Pause finds it.
// Usage: node dap_rollover.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE PORT LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, port, readLine] = process.argv.slice(2);
if (!readLine) {
  console.error('usage: node dap_rollover.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE PORT LINE');
  process.exit(2);
}
const keys = [54, 118, 134, 53];
const dap = new DapClient(clientDir);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function post(method, code, timestamp) {
  const body = JSON.stringify({ jsonrpc: '2.0', method, params: { code, timestamp } });
  return fetch(`http://127.0.0.1:${port}/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body,
  });
}

// Each key's press 30 ms after the one before, its release 100 ms after its
// press, posted in that order, each at its time (or once the one before is
// answered), as a front end sends them.
async function typeWithRollover() {
  const transitions = keys
    .flatMap((code, k) => [['key_press', code, 30 * k], ['key_release', code, 30 * k + 100]])
    .sort((a, b) => a[2] - b[2]);
  const start = Date.now();
  for (const [method, code, at] of transitions) {
    await pause(start + at - Date.now());
    await post(method, code, start + at);
  }
}

const launched = await dap.launch(wrapper, program, ['--nx', '-p', port]);
const set = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line: Number(readLine), logMessage: 'reads the keys' }],
});
dap.check('the log point', set.success, set.body ?? set.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
// The first start passes the log point and sleeps.
await pause(1500);
await typeWithRollover();
// Four keys, each read at a wake and worked on for up to 0.3 s.
await pause(3000);
const logged = dap.events
  .filter((event) => event.event === 'output')
  .map((event) => event.body.output)
  .join('');
const logs = (logged.match(/reads the keys/g) ?? []).length;
dap.check('the log point logs the first start and each key', logs === 1 + keys.length,
  { logs, dropped: logged.match(/tavrel: .*dropped[^\n]*/g) });
const threads = await dap.request('threads');
const threadId = threads.body?.threads?.[0]?.id ?? 1;
const paused = await dap.request('pause', { threadId });
dap.check('pause', paused.success, paused.message);
const stopped = await dap.nextEvent('stopped');
dap.check('a Pause stops it', stopped.body.reason === 'SIGINT', stopped.body);
const trace = await dap.request('stackTrace', { threadId });
const top = trace.body?.stackFrames?.[0];
dap.check('the program is at DONE', top?.name?.startsWith('DONE'), trace.body);
const read = [];
for (const register of ['0xc0', '0xc2', '0xc3', '0xc4', '0xc5']) {
  const value = await dap.request('evaluate', {
    expression: `*(unsigned char *)${register}`,
    frameId: top?.id,
    context: 'watch',
  });
  read.push(Number(value.body?.result));
}
dap.check('four codes read in order', JSON.stringify(read) === JSON.stringify([4, ...keys]), read);

await dap.disconnect();
dap.finish();
