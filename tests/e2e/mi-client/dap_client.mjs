// A Debug Adapter Protocol client of cdt-gdb-adapter's debug adapter
// (installed in CLIENT_DIR), as an IDE drives it: Content-Length framed
// JSON messages, answers by request number, events in arrival order, one
// line of output per check and a deadline for the whole session.
// With VORNALE_DAP_LOG set to a file, the adapter logs its MI traffic there.
import { spawn } from 'node:child_process';
import { join } from 'node:path';

export class DapClient {
  constructor(clientDir, deadlineMs = 60000) {
    this.adapter = spawn(
      process.execPath,
      [join(clientDir, 'node_modules/cdt-gdb-adapter/dist/debugAdapter.js')],
      { stdio: ['pipe', 'pipe', 'inherit'] },
    );
    this.failures = 0;
    // The command of each request that the adapter answered as failed.
    this.failedRequests = [];
    this.seq = 1;
    this.answers = new Map();
    this.events = [];
    this.eventArrived = () => {};
    this.input = Buffer.alloc(0);
    this.adapter.stdout.on('data', (chunk) => this.read(chunk));
    this.deadline = setTimeout(() => {
      console.log('FAILED timeout');
      this.adapter.kill('SIGKILL');
      process.exit(2);
    }, deadlineMs);
  }

  read(chunk) {
    this.input = Buffer.concat([this.input, chunk]);
    for (;;) {
      const end = this.input.indexOf('\r\n\r\n');
      if (end < 0) return;
      const header = /Content-Length: (\d+)/.exec(this.input.subarray(0, end).toString());
      if (!header) throw new Error(`a message without its length: ${this.input.subarray(0, end)}`);
      const length = Number(header[1]);
      if (this.input.length < end + 4 + length) return;
      const message = JSON.parse(this.input.subarray(end + 4, end + 4 + length).toString());
      this.input = this.input.subarray(end + 4 + length);
      if (message.type === 'response') {
        if (!message.success) this.failedRequests.push(message.command);
        this.answers.get(message.request_seq)?.(message);
        this.answers.delete(message.request_seq);
      } else if (message.type === 'event') {
        this.events.push(message);
        this.eventArrived();
      }
    }
  }

  check(what, ok, detail) {
    console.log(`${ok ? 'ok' : 'FAILED'} ${what}${ok ? '' : ': ' + JSON.stringify(detail)}`);
    if (!ok) this.failures++;
    return ok;
  }

  // Sends a request; the promise is its answer.
  request(command, args = {}) {
    const text = JSON.stringify({ seq: this.seq, type: 'request', command, arguments: args });
    const answer = new Promise((resolve) => this.answers.set(this.seq, resolve));
    this.seq++;
    this.adapter.stdin.write(`Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
    return answer;
  }

  // The first event of that name not taken yet, waiting for it.
  async nextEvent(name) {
    for (;;) {
      const index = this.events.findIndex((event) => event.event === name);
      if (index >= 0) return this.events.splice(index, 1)[0];
      await new Promise((resolve) => (this.eventArrived = resolve));
    }
  }

  // initialize, then launch PROGRAM with WRAPPER as the adapter's gdb (with
  // the given arguments), up to the "initialized" event, when breakpoints
  // may be set. tavrel's MI is asynchronous, and all-stop. Yields the
  // launch's answer, still to come; a launch that fails before it ends the
  // session.
  async launch(wrapper, program, gdbArguments = ['--nx', '--disable-web-server']) {
    const initialized = await this.request('initialize', {
      adapterID: 'tavrel',
      pathFormat: 'path',
      linesStartAt1: true,
      columnsStartAt1: true,
    });
    this.check('initialize', initialized.success, initialized.message);
    const log = process.env.VORNALE_DAP_LOG;
    const launched = this.request('launch', {
      gdb: wrapper,
      program,
      gdbAsync: true,
      gdbNonStop: false,
      gdbArguments,
      ...(log ? { verbose: true, logFile: log } : {}),
    });
    // The adapter sends "initialized" before its answer to a launch that
    // succeeds.
    const ready = await Promise.race([this.nextEvent('initialized'), launched]);
    if (ready.type === 'response' && !ready.success) {
      this.check('launch', false, ready.message);
      this.finish();
    }
    return launched;
  }

  async disconnect() {
    const disconnected = await this.request('disconnect', {});
    this.check('disconnect', disconnected.success, disconnected.message);
  }

  // Ends the adapter and the script: status 1 when a check failed.
  finish() {
    clearTimeout(this.deadline);
    this.adapter.stdin.end();
    this.adapter.kill();
    process.exit(this.failures === 0 ? 0 : 1);
  }
}
