// Feeds each record of FILE to cdt-gdb-adapter's MI parser (installed in
// CLIENT_DIR) and compares what the parser reports with the expected event. FILE holds one JSON
// object a line: {"line": the MI line, "event": [event name, arguments...]}.
// Exits 1 when a record is read otherwise than expected, 2 on bad input.
import { EventEmitter } from 'node:events';
import { readFileSync } from 'node:fs';
import { isDeepStrictEqual } from 'node:util';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [file, clientDir] = process.argv.slice(2);
if (!file || !clientDir) {
  console.error('usage: node parse_records.mjs FILE CLIENT_DIR');
  process.exit(2);
}
const require = createRequire(join(clientDir, 'package.json'));
const { MIParser } = require('cdt-gdb-adapter/dist/MIParser.js');

const cases = readFileSync(file, 'utf8')
  .split('\n')
  .filter((text) => text.length > 0)
  .map((text) => JSON.parse(text));
if (cases.length === 0) {
  console.error(`${file}: no records`);
  process.exit(2);
}

let failures = 0;
for (const { line, event } of cases) {
  const gdb = new EventEmitter();
  const seen = [];
  for (const name of ['resultAsync', 'notifyAsync', 'execAsync', 'statusAsync',
                      'consoleStreamOutput'])
    gdb.on(name, (...args) => seen.push([name, ...args]));
  new MIParser(gdb).parseLine(line);
  if (seen.length !== 1 || !isDeepStrictEqual(seen[0], event)) {
    ++failures;
    console.error(`${line}\n  expected ${JSON.stringify(event)}\n  parsed   ${JSON.stringify(seen)}`);
  }
}
console.log(`${cases.length - failures} of ${cases.length} records read as expected`);
process.exit(failures === 0 ? 0 : 1);
