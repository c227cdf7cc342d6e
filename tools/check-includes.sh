#!/usr/bin/env bash
# Fails when a file of a source folder includes a header of a folder it may
# not use. Each folder's CMakeLists.txt names the folders its library uses
# (PUBLIC and PRIVATE, and those whose sources it compiles itself) and those
# its tests link (LIBS); a file may include
# headers of its own folder, of the folders its library uses, and of those
# they use publicly in turn. Tests (files whose names hold "_test") go by what
# the folder's test program links instead. The link keeps calls across the
# layers out; this check keeps out what only a header brings (an inline
# function, a constant, a record).
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per use: KIND FOLDER LIBRARY, KIND being PUBLIC, PRIVATE or LIBS,
# from every folder's CMakeLists.txt, comments left out.
uses=$(for list in src/*/CMakeLists.txt; do
  folder=$(basename "$(dirname "$list")")
  sed 's/#.*//' "$list" | tr '\n' ' ' | awk -v folder="$folder" '
    BEGIN { RS = ")" }
    {
      call = $0
      if (!match(call, /(pavo_folder_library|pavo_folder_tests|target_link_libraries)\(/)) next
      name = substr(call, RSTART, RLENGTH - 1)
      n = split(substr(call, RSTART + RLENGTH), words, /[ \t]+/)
      first = 1
      kind = (name == "pavo_folder_tests") ? "" : "PUBLIC"
      for (i = 1; i <= n; ++i) {
        word = words[i]
        if (word == "") continue
        if (first) {
          first = 0
          # The target: the folder itself (pavo_NAME, NAME, or the page module).
          if (name == "target_link_libraries" && word != "pavo_" folder && word != "pavo_module") next
          continue
        }
        if (word ~ /^(PUBLIC|PRIVATE|INTERFACE|LIBS|SOURCES|EXCLUDE)$/) {
          kind = word == "INTERFACE" ? "PUBLIC" : word
          continue
        }
        if (word ~ /^pavo_[a-z]+$/ && (kind == "PUBLIC" || kind == "PRIVATE" || kind == "LIBS")) {
          print kind, folder, substr(word, 6)
        }
      }
    }'
  # Sources of another folder that the folder's build compiles itself.
  sed 's/#.*//' "$list" | grep -o 'PROJECT_SOURCE_DIR}/src/[a-z]*/' | cut -d/ -f3 | sort -u |
    sed "s/^/PRIVATE $folder /"
done)

folders=$(for list in src/*/CMakeLists.txt; do basename "$(dirname "$list")"; done | tr "\n" " ")

# The folders a library shows to whoever uses it: itself and, in turn, what it
# uses publicly.
shown() {
  local seen=" $1 " todo="$1" next
  while [ -n "$todo" ]; do
    next=""
    for f in $todo; do
      for g in $(awk -v f="$f" '$1 == "PUBLIC" && $2 == f { print $3 }' <<<"$uses"); do
        case "$seen" in *" $g "*) ;; *) seen+="$g " next+=" $g" ;; esac
      done
    done
    todo=$next
  done
  echo "$seen"
}

# What a folder's files may include: KIND is "library" or "tests".
allowed() {
  local folder=$1 kind=$2 all=" $1 " d
  local pattern='$1 == "PUBLIC" || $1 == "PRIVATE"'
  [ "$kind" = tests ] && pattern='$1 == "LIBS"'
  for d in $(awk -v f="$folder" "($pattern) && \$2 == f { print \$3 }" <<<"$uses"); do
    all+="$(shown "$d") "
  done
  echo "$all"
}

status=0
for folder in $folders; do
  library=$(allowed "$folder" library)
  tests=$(allowed "$folder" tests)
  while IFS= read -r file; do
    [ -n "$file" ] || continue
    may=$library
    case "$(basename "$file")" in *_test*) may=$tests ;; esac
    while IFS=: read -r line included; do
      used=${included%%/*}
      case " $folders " in *" $used "*) ;; *) continue ;; esac
      case " $may " in *" $used "*) continue ;; esac
      echo "$file:$line: includes $included; $folder may not use $used"
      status=1
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' "$file" |
      sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
  done < <(git ls-files "src/$folder/*.cpp" "src/$folder/*.h" 2>/dev/null)
done
exit $status
