#!/usr/bin/env python3
"""Runs the cascade cases through headless Chromium once and writes the computed values it
reports: one line "<case>\t<element id>\t<property>\t<value>" per query, in corpus order.

Each case becomes an iframe of one page (its own document, so sheets stay apart). The page resets
what the engine does not have: Chromium's own element defaults (`all: unset`, the root a block)
and border styles (all solid).
Usage: chromium_values.py <chromium> <cases file> <output file>
       chromium_values.py --check <chromium> <cases file> <checked-in values>: regenerates and
       compares, printing the differences; exit status 1 when there are any."""

import html
import json
import os
import subprocess
import sys
import tempfile

# Borders are solid in the engine, and zero wide until a sheet says otherwise.
RESET = '* { all: unset; border-style: solid; border-width: 0; } html, body { display: block; }'


def read_cases(path):
    cases = []
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('#') or not line.strip():
                continue
            if line.startswith('=== '):
                cases.append({'name': line[4:], 'sheet': '', 'markup': '', 'queries': []})
            elif line.startswith('sheet:'):
                cases[-1]['sheet'] = line[6:].strip()
            elif line.startswith('markup:'):
                cases[-1]['markup'] = line[7:].strip()
            elif line.startswith('query:'):
                element, prop = line[6:].split()
                cases[-1]['queries'].append((element, prop))
            else:
                raise SystemExit('unreadable case line: ' + line)
    return cases


def page(cases):
    frames = []
    for i, case in enumerate(cases):
        doc = ('<!doctype html><html><head><meta charset="utf-8"><style>' + RESET + '</style><style>' +
               case['sheet'] + '</style></head><body>' + case['markup'] + '</body></html>')
        frames.append('<iframe id="f%d" srcdoc="%s"></iframe>' % (i, html.escape(doc, quote=True)))
    queries = []
    for i, case in enumerate(cases):
        for element, prop in case['queries']:
            queries.append([i, case['name'], element, prop])
    script = '''
window.addEventListener('load', () => {
  const queries = %s;
  const lines = [];
  for (const [frame, name, element, prop] of queries) {
    const doc = document.getElementById('f' + frame).contentDocument;
    const el = element === '-' ? doc.body : doc.getElementById(element);
    const value = el ? doc.defaultView.getComputedStyle(el).getPropertyValue(prop) : 'MISSING';
    lines.push([name, element, prop, value].join('\\t'));
  }
  document.getElementById('out').textContent = lines.join('\\n');
});
''' % json.dumps(queries)
    return ('<!doctype html><html><head><meta charset="utf-8"></head><body>' + ''.join(frames) +
            '<pre id="out">PENDING</pre><script>' + script + '</script></body></html>')


def values(chromium, cases_path):
    cases = read_cases(cases_path)
    with tempfile.TemporaryDirectory(prefix='uikit-chromium-') as work:
        page_path = os.path.join(work, 'cases.html')
        with open(page_path, 'w', encoding='utf-8') as f:
            f.write(page(cases))
        result = subprocess.run(
            [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--user-data-dir=' + os.path.join(work, 'profile'),
             '--virtual-time-budget=10000', '--dump-dom', 'file://' + page_path],
            capture_output=True, text=True, timeout=300)  # its own D-Bus and GPU complaints go to stderr
    dom = result.stdout
    start = dom.find('<pre id="out">')
    end = dom.find('</pre>', start)
    if start < 0 or end < 0 or 'PENDING' in dom[start:end]:
        sys.stderr.write(result.stderr)
        raise SystemExit('Chromium gave no values')
    return html.unescape(dom[start + len('<pre id="out">'):end]) + '\n'


def main():
    if sys.argv[1] == '--check':
        chromium, cases_path, checked_path = sys.argv[2:5]
        fresh = values(chromium, cases_path)
        with open(checked_path, encoding='utf-8') as f:
            checked = f.read()
        if fresh != checked:
            import difflib
            sys.stdout.writelines(difflib.unified_diff(checked.splitlines(True), fresh.splitlines(True),
                                                       'checked in', 'Chromium now'))
            raise SystemExit(1)
        return
    chromium, cases_path, out_path = sys.argv[1:4]
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write(values(chromium, cases_path))


if __name__ == '__main__':
    main()
