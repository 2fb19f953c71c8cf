// Reads a profiler trace with the trace engine of a browser's developer-tools performance panel (the
// npm package pinned in package.json beside this script) and prints what the engine made of it, one
// line each: "thread <tid> <name>" for every named thread of process 1, "complete <tid> <count>" for
// the complete (ph X) events it placed on each thread (by id), and "bounds <min> <max>" in microseconds.
// Usage: node check_trace.mjs FILE
import fs from 'node:fs';

import * as Trace from '@paulirish/trace_engine';
import {polyfillDOMRect} from '@paulirish/trace_engine/analyze-trace.mjs';

polyfillDOMRect();
const trace = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const model = Trace.TraceModel.Model.createWithAllHandlers();
await model.parse(trace.traceEvents);
const parsed = model.parsedTrace();
const data = parsed.data ?? parsed;

const lines = [];
for (const [tid, record] of data.Meta.threadsInProcess.get(1) ?? []) {
  lines.push(`thread ${tid} ${JSON.stringify(record.args.name)}`);
}
const complete = [];
for (const [, process] of data.Renderer.processes) {
  for (const [tid, thread] of process.threads) {
    complete.push([tid, thread.entries.filter(entry => entry.ph === 'X').length]);
  }
}
complete.sort((left, right) => left[0] - right[0]);
for (const [tid, count] of complete) {
  lines.push(`complete ${tid} ${count}`);
}
const bounds = data.Meta.traceBounds;
lines.push(`bounds ${bounds.min.toFixed(3)} ${bounds.max.toFixed(3)}`);
process.stdout.write(lines.join('\n') + '\n');
