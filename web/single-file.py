#!/usr/bin/env python3
"""Writes whiteout.html: the page with everything it uses inside, to open
straight from disk, offline. The page's scripts become inline scripts; the
program's wasm, the picture, the tune, the SoundFont and the synthesizer's
scripts are carried as base64 in script elements of type
application/octet-stream, which whiteout-page.js reads by their data-file
name. The same inputs always give the same bytes.

    single-file.py FOLDER OUTPUT    FOLDER is the served page (build/web)
"""
import base64
import html
import pathlib
import sys

# What the page loads when it needs it, in a fixed order.
CARRIED = ['whiteout.wasm', '[]/sketch5421365.jpg', '[]/;;;;;.mid', 'TimGM6mb.sf2',
           'js-synthesizer.min.js', 'js-synthesizer.worklet.min.js', 'libfluidsynth-2.4.6.js']
INLINE = ['whiteout-page.js', 'whiteout.js']


def inline_script(text):
    # An inline script ends at the first "</script"; none may be inside.
    if '</script' in text.lower() or '<!--' in text:
        raise SystemExit('a script cannot be inlined as it is')
    return '<script>\n' + text + '\n</script>'


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    page = (folder / 'index.html').read_text(encoding='utf-8')
    for name in INLINE:
        tag = f'<script src="{name}"></script>'
        if tag not in page:
            raise SystemExit(f'index.html has no {tag}')
        page = page.replace(tag, inline_script((folder / name).read_text(encoding='utf-8')))
    carried = []
    for name in CARRIED:
        data = base64.b64encode((folder / name).read_bytes()).decode('ascii')
        carried.append(f'<script type="application/octet-stream" data-file="{html.escape(name)}">{data}</script>')
    if '</body>' not in page:
        raise SystemExit('index.html has no </body>')
    page = page.replace('</body>', '\n'.join(carried) + '\n</body>')
    pathlib.Path(sys.argv[2]).write_text(page, encoding='utf-8')


main()
