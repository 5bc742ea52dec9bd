// The IDE's Disassembly view at a stop in bank 2 of a banked page, through
// cdt-gdb-adapter's debug adapter (installed in CLIENT_DIR): the adapter
// asks for the instructions around the stop's address from offsets before
// it, so its ranges start on the page below the banked one, which has no
// banks. Each request answers all the instructions asked for, the stop's
// own at its offset, the words of the page below named without a bank.
// Usage: node dap_disassembly.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE
// Prints one line per check; exits 1 when a check fails, 2 on a timeout.
import { DapClient } from './dap_client.mjs';

const [clientDir, wrapper, program, source, lineText] = process.argv.slice(2);
if (!lineText) {
  console.error('usage: node dap_disassembly.mjs CLIENT_DIR WRAPPER PROGRAM SOURCE LINE');
  process.exit(2);
}
const dap = new DapClient(clientDir);

const launched = await dap.launch(wrapper, program);
const breakpoints = await dap.request('setBreakpoints', {
  source: { path: source },
  breakpoints: [{ line: Number(lineText) }],
});
dap.check('breakpoint in bank 2', breakpoints.success, breakpoints.body ?? breakpoints.message);
const launchAnswer = await launched;
dap.check('launch', launchAnswer.success, launchAnswer.message);
await dap.request('configurationDone');
const stopped = await dap.nextEvent('stopped');
const trace = await dap.request('stackTrace', { threadId: stopped.body.threadId });
const stop = trace.body?.stackFrames?.[0]?.instructionPointerReference;
dap.check('the stop in bank 2', stop === '0x29004', trace.body);

// Each request with the first address it answers: 50 one-word instructions
// before bank 2's 0x9004 start on page 8.
for (const [offset, count, first] of [[-4, 10, '0x29000'], [-50, 100, '0x8fd2']]) {
  const answer = await dap.request('disassemble', {
    memoryReference: stop,
    instructionOffset: offset,
    instructionCount: count,
  });
  const instructions = answer.body?.instructions ?? [];
  const what = `the disassembly from ${offset}, ${count} instructions`;
  dap.check(`${what} is answered`, answer.success, answer.message);
  dap.check(`${what} has them all`, instructions.length === count, instructions.length);
  dap.check(`${what} has the stop at ${-offset}`, instructions[-offset]?.address === stop,
            instructions[-offset]);
  dap.check(`${what} starts at ${first}`, instructions[0]?.address === first, instructions[0]);
}

await dap.disconnect();
dap.check('no request failed', dap.failedRequests.length === 0, dap.failedRequests);
dap.finish();
