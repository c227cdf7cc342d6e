#!/usr/bin/env bash
# The installed bash completions, loaded as bash-completion loads them, offer
# the options (every long option of --help), their values, key tokens and
# the files each argument takes.
#   completion.sh ROOT PREFIX PAVO [PAVO_CONVERT]
set -euo pipefail
ROOT=$1 PREFIX=$2 pavo=$3 convert=${4-}
. "$(dirname "$0")/common.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

set +euo pipefail
# shellcheck disable=SC1091
. /usr/share/bash-completion/bash_completion
completions=$INSTALLED/share/bash-completion/completions
. "$completions/pavo"
[ -z "$convert" ] || . "$completions/pavo-convert"
set -euo pipefail

# Completion functions call compopt, which only works inside a completion.
compopt() { :; }

# Splits a command line into words as bash does for completion: at blanks
# outside quotes, with each "=" a word of its own (it is in COMP_WORDBREAKS).
split_words() {
  local line=$1 word= quote= c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [ -n "$quote" ]; then
      [ "$c" = "$quote" ] && quote=
      word+=$c
    elif [ "$c" = '"' ] || [ "$c" = "'" ]; then
      quote=$c
      word+=$c
    elif [ "$c" = ' ' ]; then
      [ -z "$word" ] || COMP_WORDS+=("$word")
      word=
    elif [ "$c" = '=' ]; then
      [ -z "$word" ] || COMP_WORDS+=("$word")
      COMP_WORDS+=("=")
      word=
    else
      word+=$c
    fi
  done
  COMP_WORDS+=("$word")
}

# Prints the candidates, sorted, for the command line typed up to its end.
complete_line() {
  local line=$1 function
  function=$(complete -p "${line%% *}" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  COMP_LINE=$line
  COMP_POINT=${#line}
  split_words "$line"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  set +euo pipefail
  "$function" "${line%% *}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  set -euo pipefail
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

cd "$scratch"
mkdir dir
touch a.cel B.CEL c.Cel d.png E.PNG p.kcf Q.KCF r.ccb S.CCB t.txt

check() {
  local line=$1 want=$2 got
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || fail "completing \"$line\": \"$got\", not \"$want\""
}

check 'pavo --dis' '--display='
check 'pavo --display=h' 'headless'
check 'pavo --display h' 'headless'
check 'pavo --screenshot ' 'E.PNG d.png dir'
check 'pavo --keys "3 TAB" --scale 2 a.cel ' 'Q.KCF S.CCB dir mono p.kcf r.ccb'
check 'pavo --scale=1' '1 10 11 12 13 14 15 16'
check 'pavo --keys=RO' 'ROLLDOWN ROLLUP'
check 'pavo --keys=RET+IN' 'RET+INS'
check 'pavo --keys=f1' 'f1 f10'
check 'pavo --keys="3 INS E' '3 INS ESC'
check 'pavo --screenshot=' 'E.PNG d.png dir'
check 'pavo -' '-1 -2 -3 -4 -5 -H -P'
check 'pavo ' 'B.CEL a.cel dir'
check 'pavo -P --scale=2 a.cel ' 'Q.KCF S.CCB dir mono p.kcf r.ccb'
check 'pavo /P a.cel m' 'mono'
check 'pavo -- --x ' 'B.CEL a.cel dir'

# Every long option of --help is offered after "--" (as --name or --name=).
offered=$(complete_line 'pavo --' | tr ' ' '\n' | sed 's/=$//')
for option in $(help_options "$pavo"); do
  grep -qxF -- "$option" <<<"$offered" || fail "pavo's completion does not offer $option"
done

if [ -n "$convert" ]; then
  check 'pavo-convert --gr' '--group'
  check 'pavo-convert --group ' '0 1 2 3 4 5 6 7 8 9'
  check 'pavo-convert --colors=1' '10 11 12 13 14 15 16'
  check 'pavo-convert --kcf ' 'Q.KCF S.CCB dir p.kcf r.ccb'
  check 'pavo-convert -d ' 'dir'
  check 'pavo-convert ' 'B.CEL E.PNG a.cel d.png dir'
  check 'pavo-convert --thumbnail 128 ' 'B.CEL a.cel dir'
  check 'pavo-convert --thumbnail 128 a.cel ' 'E.PNG d.png dir'
  offered=$(complete_line 'pavo-convert --' | tr ' ' '\n')
  for option in $(help_options "$convert"); do
    grep -qxF -- "$option" <<<"$offered" || fail "pavo-convert's completion does not offer $option"
  done
fi
finish
