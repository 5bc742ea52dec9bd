// An IDE's Registers view at stop after stop through cdt-gdb-adapter's
// debug adapter (installed in CLIENT_DIR), started with the GDB wrapper:
// the breakpoint at LINE is hit STOPS times in turn, and at each stop
// register a of frame 0 is set from the Registers view (to the stop's
// number), answered with its value and shown by the view and by a Watch.
// The adapter keeps the object it made at the first stop for every later
// stop at the same stack depth, so each write goes through that object.
// Usage: node dap_registers_stops.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE STOPS
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText, stopsText] = process.argv.slice(2);
if (!stopsText) {
  console.error('usage: node dap_registers_stops.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE STOPS');
  process.exit(2);
}
const line = Number(lineText);
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const placed = await dap.request('setBreakpoints', { source: { path: source }, breakpoints: [{ line }] });
dap.check(`the breakpoint at line ${line}`, placed.success, placed.body ?? placed.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');

for (let stop = 1; stop <= Number(stopsText); stop++) {
  const stopped = await dap.nextEvent('stopped');
  dap.check(`stop ${stop} at the breakpoint`, stopped.body.reason === 'breakpoint', stopped.body);
  const threadId = stopped.body.threadId;
  const top = (await dap.request('stackTrace', { threadId })).body?.stackFrames?.[0];
  dap.check(`stop ${stop} at line ${line}`, top?.line === line, top);
  const scopes = await dap.request('scopes', { frameId: top?.id });
  const registers = scopes.body?.scopes?.find((scope) => scope.name === 'Registers')?.variablesReference ?? 0;
  await dap.request('variables', { variablesReference: registers });
  const set = await dap.request('setVariable', { variablesReference: registers, name: 'a', value: String(stop) });
  dap.check(`stop ${stop}: the Registers view sets a`, set.success && Number(set.body?.value) === stop,
    set.body ?? set.message);
  const rows = (await dap.request('variables', { variablesReference: registers })).body?.variables ?? [];
  const row = rows.find((shown) => shown.name === 'a');
  dap.check(`stop ${stop}: the Registers view shows a`, row !== undefined && Number(row.value) === stop, row);
  const watch = await dap.request('evaluate', { expression: '$a', frameId: top?.id, context: 'watch' });
  dap.check(`stop ${stop}: a Watch of $a reads it`, watch.success && Number(watch.body.result) === stop,
    watch.body ?? watch.message);
  if (stop < Number(stopsText)) await dap.request('continue', { threadId });
}

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
