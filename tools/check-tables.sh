#!/usr/bin/env bash
# Fails when a table of one of the project's Markdown files does not render as
# a table: cmark-gfm (CommonMark with GitHub's tables) renders each file, and
# every line of the source that begins with "|" outside a code block must come
# out as a row of a table (or its delimiter row), never as text; and every row
# of a table has as many cells as its header, since a renderer drops the cells
# past the header's and pads a short row.
#   check-tables.sh [FILE.md...]   (by default every Markdown file of the tree)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmark-gfm >/dev/null 2>&1; then
  echo "cmark-gfm is missing (Debian package cmark-gfm)" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.md' 2>/dev/null ||
    find . -name '*.md' -not -path './build*' -not -path '*/node_modules/*')
fi

status=0
for file in "${files[@]}"; do
  # The source's table lines outside fenced code, and the cells of each row
  # against its table's header (pipes escaped as \| do not divide cells).
  source_report=$(awk '
    function cells(line,   s, n) {
      s = line
      gsub(/\\\\/, "", s)
      gsub(/\\\|/, "", s)
      sub(/^ *\|/, "", s)
      sub(/\| *$/, "", s)
      n = gsub(/\|/, "", s)
      return n + 1
    }
    /^ ? ? ?(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^ ? ? ?\|/ {
      rows++
      if (!in_table) { in_table = 1; header = cells($0); header_line = NR }
      else if (cells($0) != header)
        printf "%s:%d: %d cells in a table whose header (line %d) has %d\n",
               FILENAME, NR, cells($0), header_line, header
      next
    }
    { in_table = 0 }
    END { print "rows " rows + 0 }
  ' "$file")
  grep -v '^rows ' <<<"$source_report" && status=1
  source_rows=$(sed -n 's/^rows //p' <<<"$source_report")

  html=$(cmark-gfm --extension table "$file")
  # Rows, and the delimiter row of each table, as rendered.
  rendered_rows=$(($(grep -c '<tr>' <<<"$html" || true) + $(grep -c '<table>' <<<"$html" || true)))
  # A line that begins with "|" outside <pre> is a row shown as text.
  as_text=$(awk '/<pre/ { pre = 1 } !pre && /^(<p>)?\|/ { print } /<\/pre>/ { pre = 0 }' <<<"$html")
  if [ -n "$as_text" ]; then
    echo "$file: table lines rendered as text:"
    sed 's/^/  /' <<<"$as_text"
    status=1
  elif [ "$rendered_rows" -ne "$source_rows" ]; then
    echo "$file: $source_rows table lines in the source, $rendered_rows rendered as rows of tables"
    status=1
  fi
done
exit $status
