# SPDX-License-Identifier: GPL-3.0-or-later
# The options `tarn --help` defines, one a line: the short and long forms that start an option's
# line, and the options of the usage lines; sourced by the packaging checks.
help_options() {
    local help; help=$("$1" --help)
    {
        grep -E '^ +(-[a-zA-Z0-9], )?--[a-z]' <<<"$help" | sed -E 's/^ +//; s/ .*//; s/,$//'
        grep -E '^ +(-[a-zA-Z0-9]), --[a-z]' <<<"$help" | sed -E 's/^ +-[a-zA-Z0-9], //; s/ .*//'
        grep -E '^(Usage:|  or:) +tarn ' <<<"$help" | grep -oE -- '--[a-z][a-z-]*'
    } | sort -u
}
