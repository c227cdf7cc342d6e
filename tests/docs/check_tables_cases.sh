#!/usr/bin/env bash
# tools/check-tables.sh against small Markdown files: each case is a file
# and whether the check must pass it.
set -euo pipefail
check=$(dirname "$0")/../../tools/check-tables.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

expect() {  # expect pass|fail NAME, with the file's text on standard input
  local want=$1 name=$2 got
  cat >"$dir/$name.md"
  if "$check" "$dir/$name.md" >"$dir/$name.out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "$name: the check should $want, it did $got:"
    cat "$dir/$name.out"
    status=1
  fi
}

expect pass WholeTable <<'MD'
| Option | Meaning |
|---|---|
| `-P` | both pages |
| `a\|b` | an escaped pipe in code |
MD

expect pass TableInAListAndPipesInCode <<'MD'
- item

  | In | list |
  |----|------|
  | a  | b    |

```
| not | a table |
```
MD

expect fail ParagraphInsideTable <<'MD'
| Option | Meaning |
|---|---|
| `-P` | both pages |

A paragraph that ends the table.
| `-H` | the help screen |
MD

expect fail RowWithMoreCellsThanItsHeader <<'MD'
| A | B |
|---|---|
| 1 | 2 | 3 |
MD

expect fail NoDelimiterRow <<'MD'
| A | B |
| 1 | 2 |
MD

exit $status
