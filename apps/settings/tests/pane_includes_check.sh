#!/usr/bin/env bash
# Fails when a file includes a pane folder it does not belong to. A pane
# folder (src/panes/<area>/) holds its pane and is included only from inside
# it; what the executor, the catalogue, the application and the panes share
# of an area lives below them in src/areas/<area>/, which includes no pane
# code at all (src/panes/shared/ neither).
#
# Usage: pane_includes_check.sh <the application's src folder>
set -euo pipefail
src=${1:?the application source folder}
cd "$src"

found=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  number=${rest%%:*}
  included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(panes\/[^"]*\)".*/\1/p' <<<"${rest#*:}")
  [ -n "$included" ] || continue
  area=$(cut -d/ -f2 <<<"$included")
  case "$file" in
    areas/*)
      echo "$file:$number: includes $included: area knowledge includes no pane code"
      found=1 ;;
    panes/"$area"/*) ;;
    *)
      if [ "$area" != shared ]; then
        echo "$file:$number: includes $included from outside panes/$area/; move what it needs to areas/$area/"
        found=1
      fi ;;
  esac
done < <(grep -rn --include='*.cpp' --include='*.hpp' --include='*.h' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"panes/' . | sed 's#^\./##')

exit "$found"
