#!/usr/bin/env python3
"""The rows of a manual page's tables as a reader sees them: each table of
the scdoc source is found in the rendered page (groff's or mandoc's plain
text) by its heading row, the rendered lines below it are put together into
rows (a cell that wraps goes on below, in its column), and every row must be
the source's, each cell whole, with nothing else in the table.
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


def rendered_lines(lines, heading):
    """The lines below the heading's line to the end of the page, each cut
    into the heading's columns; None when no line is the heading."""
    for at, line in enumerate(lines):
        if re.split(r"\s{2,}", line.strip()) != heading:
            continue
        starts, position = [], 0
        for cell in heading:
            position = line.index(cell, position)
            starts.append(position)
            position += len(cell)
        # groff may leave an empty line inside a table; its hyphen is U+2010.
        return [[below[start:end].strip().replace("\u2010", "-")
                 for start, end in zip(starts, starts[1:] + [len(below)])]
                for below in lines[at + 1:] if below.strip()]
    return None


def joined(cell, more, want):
    """A cell's text and its next line's, as the wanted text goes on: after a
    space, or where a word was hyphenated at the end of the line."""
    if not cell or not more:
        return cell or more
    for candidate in (cell + " " + more, cell[:-1] + more, cell + more):
        if want.startswith(candidate):
            return candidate
    return cell + " " + more


def begins(want, got):
    """Whether got is the start of want, perhaps with a word hyphenated."""
    return want.startswith(got) or (got.endswith("-") and want.startswith(got[:-1]))


def shown_rows(cut, rows):
    """The rendered lines put together into the source's rows in turn: a row
    takes lines while each of its cells is still the start of the source's
    cell (a cell that wraps goes on below, in its column)."""
    shown, at = [], 0
    for row in rows:
        cells = None
        while at < len(cut):
            cells = cut[at] if cells is None else [
                joined(old, new, want) for old, new, want in zip(cells, cut[at], row)]
            at += 1
            if cells == row or not all(begins(want, got) for got, want in zip(cells, row)):
                break
        shown.append(cells)
        if cells != row:
            break
    return shown


def main():
    source = open(sys.argv[1], encoding="utf-8").read()
    lines = [line.expandtabs() for line in open(sys.argv[2], encoding="utf-8").read().splitlines()]
    faults = 0
    for rows in source_tables(source):
        cut = rendered_lines(lines, rows[0])
        if cut is None:
            print("no table headed " + " | ".join(rows[0]))
            faults += 1
            continue
        shown = shown_rows(cut, rows[1:])
        for want, got in zip(rows[1:], shown):
            if want != got:
                print(f"row: {' | '.join(want)}\n   shown: {' | '.join(got or ['(none)'])}")
                faults += 1
    sys.exit(1 if faults else 0)


main()
