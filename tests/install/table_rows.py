#!/usr/bin/env python3
"""The rows of a manual page's tables as a reader sees them: each table of
the scdoc source is found in the rendered page (groff's or mandoc's plain
text) by its heading row, each rendered row is put together from its lines
(a cell that wraps goes on below, in its column), and every row must be the
source's, each cell whole.
  table_rows.py PAGE.scd RENDERED.txt
Prints what differs, and exits 1 when anything does."""
import re
import sys


def plain(cell):
    """A cell's text without scdoc's markup: *bold*, _underlined_, escapes."""
    cell = re.sub(r"(?<!\\)[*_]", "", cell)
    return re.sub(r"\\(.)", r"\1", cell).strip()


def source_tables(text):
    tables, rows = [], None
    for line in text.splitlines():
        mark = line[:1]
        if mark in ("|", ":"):
            # The character after the mark sets the column's alignment.
            cell = plain(line[2:])
            if rows is None:
                rows = []
                tables.append(rows)
            if mark == "|":
                rows.append([cell])
            else:
                rows[-1].append(cell)
        else:
            rows = None
    return tables


def rendered_rows(lines, heading):
    """The rows below the heading's line, by the heading's column positions."""
    for at, line in enumerate(lines):
        if re.split(r"\s{2,}", line.strip()) != heading:
            continue
        starts, position = [], 0
        for cell in heading:
            position = line.index(cell, position)
            starts.append(position)
            position += len(cell)
        rows = []
        for below in lines[at + 1:]:
            if not below.strip():
                break
            parts = [below[start:end].strip()
                     for start, end in zip(starts, starts[1:] + [len(below)])]
            if parts[0] or not rows:
                rows.append(parts)
            else:
                rows[-1] = [" ".join(filter(None, (old, new))) for old, new in zip(rows[-1], parts)]
        return [heading] + rows
    return None


def main():
    source = open(sys.argv[1], encoding="utf-8").read()
    lines = [line.expandtabs() for line in open(sys.argv[2], encoding="utf-8").read().splitlines()]
    faults = 0
    for rows in source_tables(source):
        shown = rendered_rows(lines, rows[0])
        if shown is None:
            print("no table headed " + " | ".join(rows[0]))
            faults += 1
            continue
        for index in range(max(len(rows), len(shown))):
            want = rows[index] if index < len(rows) else None
            got = shown[index] if index < len(shown) else None
            if want != got:
                print(f"row {index}: {' | '.join(want or ['(none)'])}\n"
                      f"   shown: {' | '.join(got or ['(none)'])}")
                faults += 1
    sys.exit(1 if faults else 0)


main()
