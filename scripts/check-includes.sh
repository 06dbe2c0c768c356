#!/usr/bin/env bash
# Lists every #include in src/ of a project header that runs from a folder to
# one at its own level or above in the layer order below, and exits 1 if there
# is one. Includes within one folder are always fine; tools/, tests/ and bench/
# sit above everything and are not checked.
# Usage: check-includes.sh [tree]   (the repository's own by default)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Lowest first, one level a line. Folders on one line may not include each
# other. A new folder of src/ needs a place here.
layers="
platform/system platform/jthread platform/window platform/sound platform/httpkit platform/isomedia
platform/playsdk
client/common client/resources
client/widgets client/overlay
client/analytics
client/device server
client/rtsp
client/avfile client/video
client/panels
client/app
"

# grep finds nothing (status 1) in a tree without project includes.
{ grep -rnHE --include='*.h' --include='*.cpp' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](client|platform|server)/' src || [ $? -eq 1 ]; } |
    sort -t: -k1,1 -k2,2n |
    awk -v layers="$layers" '
    # The folder of a path below src/: "server" or "<group>/<name>".
    function folder(path, parts, n) {
        n = split(path, parts, "/")
        return (parts[1] == "server" || n < 2) ? parts[1] : parts[1] "/" parts[2]
    }
    BEGIN {
        n = split(layers, rows, "\n")
        for (i = 1; i <= n; i++) {
            m = split(rows[i], names, " ")
            for (j = 1; j <= m; j++)
                level[names[j]] = i
        }
    }
    {
        # file:line:text
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        header = rest
        sub(/^[^<"]*[<"]/, "", header); sub(/[>"].*/, "", header)
        dir = substr(file, 5); sub(/\/[^\/]*$/, "", dir)
        from = folder(dir)
        to = folder(header)
        if (from == to)
            next
        if (!(from in level)) {
            printf "%s:%s: folder %s has no place in the layer order\n", file, line, from
            bad++
        } else if (!(to in level)) {
            printf "%s:%s: includes %s from folder %s, which has no place in the layer order\n",
                file, line, header, to
            bad++
        } else if (level[to] >= level[from]) {
            printf "%s:%s: %s includes %s (%s is not below %s)\n", file, line, from, header, to, from
            bad++
        }
    }
    END {
        if (bad) {
            printf "check-includes: %d include(s) against the layer order\n", bad
            exit 1
        }
        print "check-includes: no include runs upward"
    }'
