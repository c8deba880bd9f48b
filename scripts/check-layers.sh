#!/usr/bin/env bash
# Checks that every folder of src/ includes only folders below it, so a reader
# can start at the bottom and never meet a name from upstairs. Prints each
# include that points sideways or upward and fails if there is any.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Floor of each folder; a folder may include folders on lower floors only.
declare -A floor=([platform]=0 [config]=1 [state]=2 [probe]=3 [log]=3 [metrics]=3 [report]=4 [route]=5 [monitor]=5 [notice]=6 [ui]=7 [app]=8)

bad=0
while IFS=: read -r file _ text; do
    from=${file%%/*}
    to=$(sed -E 's/^#include "([a-z_]+)\/.*/\1/' <<<"$text")
    [[ $from == "$to" ]] && continue
    if [[ -z ${floor[$from]+x} || -z ${floor[$to]+x} ]]; then
        echo "unknown folder: $file includes $to/"
        bad=1
    elif (( floor[$to] >= floor[$from] )); then
        echo "upward include: $file includes $to/"
        bad=1
    fi
done < <(grep -rnE '^#include "[a-z_]+/' --include='*.h' --include='*.cpp' . | sed 's#^\./##')

if (( bad )); then exit 1; fi
echo "layers: every include points downward"
