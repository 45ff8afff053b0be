#!/usr/bin/env python3
"""Refuses #include "<folder>/..." lines that go up the tier table of
docs/architecture.md, and __has_include switches.

usage: includecheck.py [SOURCE_ROOT]
"""
import fnmatch
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
TABLE = os.path.join(ROOT, 'docs', 'architecture.md')
# No file may hold a __has_include switch.
HAS_INCLUDE_ALLOWED = []
targets = {}  # folder or pattern -> target
SKIP_DIRS = {'.git', 'tests', 'bench', 'resources', 'docs', 'scripts', 'cmake'}


def table_rows(text, marker):
    m = re.search(r'<!-- %s -->(.*?)<!-- /%s -->' % (marker, marker), text, re.S)
    if not m:
        sys.exit('includecheck: no "%s" table in %s' % (marker, TABLE))
    rows = []
    for line in m.group(1).splitlines():
        line = line.strip()
        if not line.startswith('|') or set(line) <= set('|-: '):
            continue
        cells = [c.strip() for c in line.strip('|').split('|')]
        rows.append(cells)
    return rows[1:]  # without the header


def load():
    text = open(TABLE, encoding='utf-8').read()
    tiers = []
    targets.clear()
    for cells in table_rows(text, 'tiers'):
        tier, folder, also = int(cells[0]), cells[1], cells[4] if len(cells) > 4 else ''
        tiers.append((folder, tier, {a.strip() for a in also.split(',') if a.strip()}))
        targets[folder] = cells[2]
    crossings = {(c[0], c[1]) for c in table_rows(text, 'crossings')}
    return tiers, crossings


def owner(path, tiers):
    """The row a repository path belongs to: a file pattern, else the longest folder."""
    best = None
    for folder, tier, also in tiers:
        if any(ch in folder for ch in '*?['):
            if fnmatch.fnmatch(path, folder):
                return folder, tier, also
            continue
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best[0])):
            best = (folder, tier, also)
    return best


def main():
    tiers, crossings = load()
    folders = {f.split('/')[0] for f, _, _ in tiers}
    errors = []
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        if rel_dir == '.':
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith('build')]
        for name in filenames:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.normpath(os.path.join(rel_dir, name))
            src = owner(path, tiers)
            if src is None:
                if path.split('/')[0] in folders or '/' in path:
                    errors.append('%s: the folder is not in the tier table' % path)
                continue
            for number, line in enumerate(open(os.path.join(ROOT, path), encoding='utf-8', errors='replace'), 1):
                if '__has_include' in line and not any(fnmatch.fnmatch(path, p) for p in HAS_INCLUDE_ALLOWED):
                    errors.append('%s:%d: __has_include; use a hook (docs/architecture.md)' % (path, number))
                m = include.match(line)
                if not m:
                    continue
                target = m.group(1)
                if '/' not in target or target.split('/')[0] not in folders:
                    continue
                if not os.path.exists(os.path.join(ROOT, target)):
                    continue  # behind a switch; refused above
                dst = owner(target, tiers)
                if dst is None or targets[dst[0]] == targets[src[0]] or (path, target) in crossings:
                    continue
                if dst[1] < src[1] or dst[0] in src[2]:
                    continue
                errors.append('%s:%d: includes "%s" (tier %d, %s) from tier %d (%s)'
                              % (path, number, target, dst[1], dst[0], src[1], src[0]))
    for e in errors:
        print(e)
    if errors:
        print('includecheck: %d include(s) go up the tier table of docs/architecture.md' % len(errors))
        return 1
    print('includecheck: every include follows the tier table')
    return 0


if __name__ == '__main__':
    sys.exit(main())
