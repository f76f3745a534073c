#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion completes the commands, every option of `tarn --help`, the delivery
# targets of `tarn --list-targets` (also after a comma) and file names.
# Usage: completion.sh TARN COMPLETION_FILE
set -uo pipefail
source "$(dirname "$0")/options.sh"
tarn=$1
source /usr/share/bash-completion/bash_completion
source "$2"

# The completions bash would offer for a command line whose last word is being typed.
offered() {
    COMP_WORDS=("$tarn" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tarn
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
failed=0
expect() {   # expect "WANTED" WORDS...
    local wanted=$1; shift
    local got; got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$wanted" ] || { echo "completion: 'tarn $*' offered '$got', not '$wanted'"; failed=1; }
}

cd "$(mktemp -d)" && touch mix.wav mastered.flac notes.txt
expect "analyse" ana
expect "snapshot" sn
expect "spotify" analyse --deliver spo
expect "spotify,ebu-r128" analyse --deliver spotify,ebu
expect "watch,pushed" analyse --fail-on watch,pu
expect "track-pass" snapshot --view tr
expect "--json --json-lines" analyse --js
expect "mastered.flac mix.wav" analyse m
expect "mastered.flac mix.wav" analyse --json - m

# Every option the help lists is offered after its command.
offered_options=$( { offered analyse -; offered snapshot -; offered -; } )
while read -r option; do
    case $option in -0|-j|-q|-f|-h) continue ;; esac   # the short forms of offered long options
    grep -qxF -- "$option" <<<"$offered_options" || { echo "completion: $option is in tarn --help but never offered"; failed=1; }
done < <(help_options "$tarn")
[ $failed -eq 0 ] && echo "completion: commands, options, targets and files complete"
exit $failed
