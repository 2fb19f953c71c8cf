#!/usr/bin/env python3
"""Runs the layout cases through headless Chromium once and writes the boxes it reports: for every
element with an id, one line "<case>\t<id>\t<x> <y> <width> <height>\t<clientLeft> <clientTop>
<clientWidth> <clientHeight>\t<scrollLeft> <scrollTop> <scrollWidth> <scrollHeight>" from
getBoundingClientRect, the client and the scroll values, in document order, after the case's
elements named by "scroll:" lines were scrolled into view (nearest on both axes).

One browser start serves the corpus: each case is an iframe of one page (its own document, sized as
the case says). The page resets what the engine does not have (Chromium's element defaults and
body margin, border styles all solid, the automatic minimum size of flex items), gives every case the test font through a private
fontconfig file, and writes dp lengths as px times the case's ratio.
Usage: layout_values.py <chromium> <test font> <cases file> <output file>
       layout_values.py --check <chromium> <test font> <cases file> <checked-in values>: regenerates
       and compares, printing the differences; exit status 1 when there are any."""

import html
import json
import os
import re
import shutil
import sys
import tempfile

from chromium_run import page_values, write_or_check

RESET = ('* { all: unset; border-style: solid; border-width: 0; } html, body { display: block; } '
         'head, style, script { display: none; } '
         # Flex items have no automatic minimum size in the engine.
         '* { min-width: 0; min-height: 0; } '
         # The engine's bars are as wide as its sheet says: 12px here.
         '::-webkit-scrollbar { width: 12px; height: 12px; }')
# What every case starts from, on both sides (layout_cases_test.cpp has the same text).
BASE = ('body { font-family: UikitTest; font-size: 20px; } div, p { display: block; } '
        'scrollbarvertical { width: 12px; } scrollbarhorizontal { height: 12px; }')


def read_cases(path):
    cases = []
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if line.startswith('#') or not line.strip():
                continue
            key, _, rest = line.partition(':')
            rest = rest.strip()
            if line.startswith('=== '):
                cases.append({'name': line[4:], 'sheet': '', 'markup': '', 'size': (400, 300), 'ratio': 1.0,
                              'scroll': []})
            elif key == 'sheet':
                cases[-1]['sheet'] = rest
            elif key == 'markup':
                cases[-1]['markup'] = rest
            elif key == 'size':
                w, h = rest.split()
                cases[-1]['size'] = (int(w), int(h))
            elif key == 'ratio':
                cases[-1]['ratio'] = float(rest)
            elif key == 'scroll':
                cases[-1]['scroll'].append(rest)
            elif key in ('differ', 'text'):
                pass  # read by the engine's side only
            else:
                raise SystemExit('unreadable case line: ' + line)
    return cases


def dp_to_px(text, ratio):
    return re.sub(r'(-?\d*\.?\d+)dp\b', lambda m: '%gpx' % (float(m.group(1)) * ratio), text)


SCRIPT = '''
window.addEventListener('load', () => {
  const lines = [];
  const round = v => String(Math.round(v * 1000) / 1000);
  for (const frame of document.querySelectorAll('iframe')) {
    const doc = frame.contentDocument;
    for (const id of JSON.parse(frame.dataset.scroll)) {
      doc.getElementById(id).scrollIntoView({block: 'nearest', inline: 'nearest'});
    }
    for (const el of doc.querySelectorAll('[id]')) {
      const r = el.getBoundingClientRect();
      lines.push([frame.dataset.name, el.id, [r.x, r.y, r.width, r.height].map(round).join(' '),
                  [el.clientLeft, el.clientTop, el.clientWidth, el.clientHeight].join(' '),
                  [el.scrollLeft, el.scrollTop, el.scrollWidth, el.scrollHeight].map(round).join(' ')].join('\\t'));
    }
  }
  document.getElementById('out').textContent = lines.join('\\n');
});
'''


def page(cases):
    frames = []
    for case in cases:
        sheet = dp_to_px(case['sheet'], case['ratio'])
        markup = dp_to_px(case['markup'], case['ratio'])
        doc = ('<!doctype html><html><head><meta charset="utf-8"><style>' + RESET + BASE + '</style><style>' +
               sheet + '</style></head><body>' + markup + '</body></html>')
        w, h = case['size']
        frames.append('<iframe data-name="%s" data-scroll="%s" style="display:block;border:0;width:%dpx;height:%dpx" '
                      'srcdoc="%s"></iframe>' % (html.escape(case['name'], quote=True),
                                                 html.escape(json.dumps(case['scroll']), quote=True), w, h,
                                                 html.escape(doc, quote=True)))
    return ('<!doctype html><html><head><meta charset="utf-8"></head><body>' + ''.join(frames) +
            '<pre id="out">PENDING</pre><script>' + SCRIPT + '</script></body></html>')


def values(chromium, font, cases_path):
    cases = read_cases(cases_path)
    with tempfile.TemporaryDirectory(prefix='uikit-layout-chromium-') as work:
        fonts = os.path.join(work, 'fonts')
        os.mkdir(fonts)
        shutil.copy(font, os.path.join(fonts, 'uikit_test_font.ttf'))
        conf = os.path.join(work, 'fonts.conf')
        with open(conf, 'w', encoding='utf-8') as f:
            f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig><dir>%s</dir>'
                    '<cachedir>%s</cachedir></fontconfig>\n' % (fonts, os.path.join(work, 'cache')))
        return page_values(chromium, work, page(cases), env=dict(os.environ, FONTCONFIG_FILE=conf),
                           extra_args=['--force-device-scale-factor=1'])


if __name__ == '__main__':
    write_or_check(sys.argv[1:], 3, values)
