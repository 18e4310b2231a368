#!/bin/sh
# The README's "Many files" snippet, taken from README.md as it stands
# between its markers and run as it is, with recdump on PATH, over a
# directory of record files: a good one, one with a bad type (warnings),
# one whose output cannot be written, and one whose name holds spaces,
# quotes and a line feed. Every file the run leaves, and its bytes, are
# checked, and so is xargs' status 123 for the run that failed.
#   tests/many_files_test.sh README.md DIR_OF_RECDUMP
set -u

readme=${1:?usage: many_files_test.sh README.md DIR_OF_RECDUMP}
bin=${2:?usage: many_files_test.sh README.md DIR_OF_RECDUMP}
[ -x "$bin/recdump" ] || { echo "no recdump in $bin" >&2; exit 1; }
PATH=$(cd "$bin" && pwd):$PATH
export PATH

# The failing file's output goes to /dev/full, a disk with no room left.
[ -c /dev/full ] || { echo "skipped: there is no /dev/full"; exit 77; }

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The one sh block between the markers.
awk '
  /^<!-- many-files -->$/ { inside = 1; next }
  /^<!-- many-files end -->$/ { inside = 0; next }
  inside && /^```/ { if (fence) { fence = 0 } else { fence = 1; blocks++ }; next }
  inside && fence { print }
  END { if (blocks != 1) { print "README.md: " blocks + 0 " code blocks between the many-files markers, not 1" > "/dev/stderr"; exit 1 } }
' "$readme" >"$work/snippet.sh" || exit 1
grep -q 'DIR' "$work/snippet.sh" || { echo "README.md: the many-files snippet names no DIR" >&2; exit 1; }

# A header block: "TYPE WIDTH" pairs, widths 0 to 255, the rest zeros.
header() {
  count=0
  while [ $# -ge 2 ]; do
    printf "%s\\000\\000\\000\\$(printf '%03o' "$2")\\000\\000\\000" "$1"
    count=$((count + 1))
    shift 2
  done
  head -c $((1024 - 8 * count)) /dev/zero
}
# A 32-bit little-endian integer, 0 to 255.
i32() { printf "\\$(printf '%03o' "$1")\\000\\000\\000"; }

dir="$work/DIR"
odd="$dir/sub dir/it's a \"b\"
c.rec"
mkdir -p "$dir/sub dir"
{ header I 5; i32 7; } >"$dir/good.rec"
{ header x 3 I 2; i32 7; i32 8; } >"$odd"
{ header I 5; i32 7; } >"$dir/full.rec"
ln -s /dev/full "$dir/full.rec.txt"   # so its dump fails as on a full disk
echo "not a record file" >"$dir/notes.txt"

printf 'I,5 \n00007\n\n' >"$work/good.txt"
printf 'x,3,I,2 \n,07\n,08\n,\n' >"$work/odd.txt"
printf 'Bad type x. Ignored\nBad type x. Ignored\nBad type x. Ignored\n' >"$work/odd.err"
printf 'stdout: No space left on device\n' >"$work/full.err"
printf 'not a record file\n' >"$work/notes.txt"
printf 'DIR/full.rec: failed with status 1\n' >"$work/stderr"

(cd "$work" && sh snippet.sh >"$work/out" 2>"$work/err")
status=$?
[ "$status" -eq 123 ] || fail "status $status, not 123 (xargs' status when a run failed)"
[ ! -s "$work/out" ] || fail "standard output not empty: $(cat "$work/out")"
cmp -s "$work/err" "$work/stderr" || fail "standard error: $(cat "$work/err")"

# Each file that must be there, and the bytes it must hold.
check() {
  if [ ! -f "$1" ] || [ -L "$1" ]; then
    fail "no file $1"
  elif ! cmp -s "$1" "$2"; then
    fail "$1 differs from $2: $(od -c "$1" | head -n 5)"
  fi
}
check "$dir/good.rec.txt" "$work/good.txt"
check "$odd.txt" "$work/odd.txt"
check "$odd.err" "$work/odd.err"
check "$dir/full.rec.err" "$work/full.err"
check "$dir/notes.txt" "$work/notes.txt"
# and nothing more: the inputs, the files above, the two directories.
[ ! -e "$dir/full.rec.txt" ] && [ ! -L "$dir/full.rec.txt" ] || fail "the failed file's output is still there"
[ ! -e "$dir/good.rec.err" ] || fail "an empty good.rec.err is left"
entries=$(find "$dir" -print0 | tr -dc '\000' | wc -c)
[ "$entries" -eq 10 ] || fail "$entries entries under DIR, not 10: $(find "$dir" | sort)"

[ "$failures" -eq 0 ] || exit 1
echo "many files: the README's snippet left exactly the expected files"
