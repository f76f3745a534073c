#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man page, generated from `tarn --help`, names every option the help names.
# Usage: man-page.sh TARN MAN_PAGE.gz
set -euo pipefail
source "$(dirname "$0")/options.sh"
tarn=$1 page=$2
text=$(zcat "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g')
grep -q '^\.TH TARN "1"' <(zcat "$page") || { echo "man-page: $page is not the tarn(1) page"; exit 1; }
missing=0 count=0
while read -r option; do
    count=$((count + 1))
    grep -qF -- "$option" <<<"$text" || { echo "man-page: $option is in tarn --help but not in the man page"; missing=1; }
done < <(help_options "$tarn")
[ "$count" -gt 20 ] || { echo "man-page: only $count options found in tarn --help"; exit 1; }
[ $missing -eq 0 ] && echo "man-page: all $count options of tarn --help are in the page"
exit $missing
