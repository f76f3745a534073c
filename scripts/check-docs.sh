#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the documentation and the licence headers without a build:
#  - every relative link and image in README.md and docs/*.md names a file that exists, and a
#    link to FILE.md#anchor (or #anchor alone) names a heading of that file, as GitHub forms
#    anchors (lower case, punctuation removed, spaces to '-', '-1', '-2', ... for repeats);
#  - every tracked source file carries "SPDX-License-Identifier: GPL-3.0-or-later" in its first
#    three lines.
# Prints each fault and exits 1; else prints one summary line and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

spdx="SPDX-License-Identifier: GPL-3.0-or-later"
faults=0
fault() { echo "check-docs: $*" >&2; faults=$((faults + 1)); }

# The anchors GitHub gives the headings of a Markdown file, one a line.
anchors_of() {
    awk '/^[ \t]*(```|~~~)/ { fence = !fence; next }
         !fence && /^#+[ \t]/ { sub(/^#+[ \t]+/, ""); sub(/[ \t]+#+[ \t]*$/, ""); print }' "$1" |
        tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g' |
        awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

# Each link target of a Markdown file as LINE<TAB>TARGET: inline links and images, reference
# definitions and <img src>; code blocks and code spans are left out.
links_of() {
    awk '/^[ \t]*(```|~~~)/ { fence = !fence; next }
         fence { next }
         {
             line = $0
             gsub(/`[^`]*`/, "", line)
             if (match(line, /^[ \t]*\[[^]]+\]:[ \t]+[^ \t]+/)) {
                 def = substr(line, RSTART, RLENGTH); sub(/^[^]]*\]:[ \t]+/, "", def)
                 print NR "\t" def
             }
             rest = line
             while (match(rest, /\]\([^)]*\)/)) {
                 target = substr(rest, RSTART + 2, RLENGTH - 3)
                 sub(/^[ \t]*</, "", target); sub(/>[ \t]*$/, "", target)
                 sub(/[ \t]+".*"$/, "", target)
                 print NR "\t" target
                 rest = substr(rest, RSTART + RLENGTH)
             }
             rest = line
             while (match(rest, /<img[^>]*src="[^"]*"/)) {
                 tag = substr(rest, RSTART, RLENGTH); sub(/.*src="/, "", tag); sub(/"$/, "", tag)
                 print NR "\t" tag
                 rest = substr(rest, RSTART + RLENGTH)
             }
         }' "$1"
}

links=0
for doc in README.md docs/*.md; do
    [ -f "$doc" ] || continue
    dir=$(dirname "$doc")
    while IFS=$'\t' read -r line target; do
        case "$target" in
            ''|http://*|https://*|mailto:*|ftp://*) continue ;;
        esac
        links=$((links + 1))
        path=${target%%#*}
        anchor=""
        [ "$path" = "$target" ] || anchor=${target#*#}
        if [ -z "$path" ]; then
            file=$doc
        else
            case "$path" in /*) file=".$path" ;; *) file="$dir/$path"; file=${file#./} ;; esac
            if [ ! -e "$file" ]; then
                fault "$doc:$line: $target: no such file ($file)"
                continue
            fi
        fi
        if [ -n "$anchor" ]; then
            case "$file" in
                *.md)
                    anchors_of "$file" | grep -qxF -- "$anchor" ||
                        fault "$doc:$line: $target: no heading with the anchor #$anchor in $file" ;;
                *) fault "$doc:$line: $target: an anchor into a file that is not Markdown" ;;
            esac
        fi
    done < <(links_of "$doc")
done

sources=0
while IFS= read -r source; do
    [ -f "$source" ] || continue      # deleted in the working tree, not yet committed
    sources=$((sources + 1))
    head -n 3 -- "$source" | grep -qF -- "$spdx" || fault "$source: no '$spdx' in its first three lines"
done < <(git ls-files -- '*.cpp' '*.h' '*.cmake' '*.sh' '*.py' '*CMakeLists.txt' '.ci/run')

if [ "$faults" -gt 0 ]; then
    echo "check-docs: $faults fault(s)" >&2
    exit 1
fi
echo "docs: $links links checked, $sources source files carry their SPDX line"
