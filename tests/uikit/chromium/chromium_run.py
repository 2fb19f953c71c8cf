"""What the Chromium reference scripts share: one headless Chromium run over a page that writes
its values into <pre id="out">, and the command line that either writes the values or checks the
checked-in ones against a fresh run."""

import difflib
import html
import os
import subprocess
import sys


def page_values(chromium, work, page_html, env=None, extra_args=()):
    """Loads the page in headless Chromium (profile and page in `work`) and returns the text of
    its <pre id="out"> with a final line feed."""
    page_path = os.path.join(work, 'cases.html')
    with open(page_path, 'w', encoding='utf-8') as f:
        f.write(page_html)
    result = subprocess.run(
        [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--user-data-dir=' + os.path.join(work, 'profile'),
         *extra_args, '--virtual-time-budget=10000', '--dump-dom', 'file://' + page_path],
        capture_output=True, text=True, timeout=300, env=env)  # its own D-Bus and GPU complaints go to stderr
    dom = result.stdout
    start = dom.find('<pre id="out">')
    end = dom.find('</pre>', start)
    if start < 0 or end < 0 or 'PENDING' in dom[start:end]:
        sys.stderr.write(result.stderr)
        raise SystemExit('Chromium gave no values')
    return html.unescape(dom[start + len('<pre id="out">'):end]) + '\n'


def write_or_check(argv, inputs, produce):
    """argv: [--check] <inputs...> <values file>. Writes produce(*inputs) to the values file, or
    with --check compares it with the file, printing the differences (exit status 1 on any)."""
    check = argv[0] == '--check'
    args = argv[1:] if check else argv
    fresh = produce(*args[:inputs])
    path = args[inputs]
    if not check:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(fresh)
        return
    with open(path, encoding='utf-8') as f:
        checked = f.read()
    if fresh != checked:
        sys.stdout.writelines(difflib.unified_diff(checked.splitlines(True), fresh.splitlines(True), 'checked in',
                                                   'Chromium now'))
        raise SystemExit(1)
