#!/bin/sh
# The code's floors: each folder of src/ includes only its own headers and
# those of the floors below it, so that a floor can be read, tested and
# changed without the ones above. cli > dump > convert > render > io and
# format, side by side > base.
#   tests/floors_test.sh SRC_DIR
set -u
src=${1:?usage: floors_test.sh SRC_DIR}
rank() {
  case $1 in
    base) echo 0 ;;
    io | format) echo 1 ;;
    render) echo 2 ;;
    convert) echo 3 ;;
    dump) echo 4 ;;
    cli) echo 5 ;;
    *) echo -1 ;;
  esac
}
bad=0
for file in "$src"/*/*; do
  case $file in *.h | *.cpp) ;; *) continue ;; esac
  own=$(basename "$(dirname "$file")")
  own_rank=$(rank "$own")
  if [ "$own_rank" -lt 0 ]; then
    echo "$file: $own is no floor" >&2
    bad=1
    continue
  fi
  for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    case $included in
      */*) ;;
      *) echo "$file: includes $included without its floor" >&2; bad=1; continue ;;
    esac
    other=${included%%/*}
    [ "$other" = "$own" ] && continue
    other_rank=$(rank "$other")
    if [ "$other_rank" -lt 0 ] || [ "$other_rank" -ge "$own_rank" ]; then
      echo "$file: $own includes $included, which is not on a floor below it" >&2
      bad=1
    fi
  done
done
for file in "$src"/*; do
  case $file in *.h | *.cpp) echo "$file: on no floor" >&2; bad=1 ;; esac
done
[ "$bad" -eq 0 ] && echo "floors: every include goes to its own floor or one below"
exit "$bad"
