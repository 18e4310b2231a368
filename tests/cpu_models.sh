#!/usr/bin/env bash
# recdump on CPUs this machine is not. qemu-user runs the native x86-64
# build on a chosen CPU model: the level chosen at run time must be the one
# the model has, and every byte and status the same as the reference's.
#   tests/cpu_models.sh BUILD_DIR
# BUILD_DIR is a native x86-64 build with BUILD_TESTING on and the default
# cap (avx512): it holds recdump, the test programs and bench's
# convert_level, make_bench_file and printf_dump.
# qemu64 has no AVX, so portable; Haswell has AVX2 but qemu's TCG has no
# AVX-512, so avx2. TCG runs AVX2 from qemu 7.2 on.
set -uo pipefail

build=$(realpath "${1:?usage: tests/cpu_models.sh BUILD_DIR}")
source_dir=$(realpath "$(dirname "$0")/..")
work="$build/cpu_models"
declare -A level_of=([qemu64]=portable [Haswell]=avx2)
models="qemu64 Haswell"
# Every shape of the benchmark's files: between them they take each method
# of each field type, narrow and wide, and the bad type's message.
shapes="narrow ints small texts pairs mixed wide short outliers twin"

[ "$(uname -m)" = x86_64 ] || { echo "cpu-models: needs an x86-64 host; this is $(uname -m)" >&2; exit 1; }
command -v qemu-x86_64 >/dev/null || { echo "cpu-models: no qemu-x86_64 (Debian's qemu-user)" >&2; exit 1; }
echo "cpu-models: $(qemu-x86_64 --version | head -n 1)"

rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

status_text() {
  if (($1 > 128)); then echo "$1 (SIG$(kill -l $(($1 - 128)) 2>/dev/null))"; else echo "$1"; fi
}

# qemu warns on its own stderr of each feature of the model that TCG lacks
# (Haswell's pcid, rtm, ...); only those lines go, before any comparison.
drop_qemu_warnings() {
  sed -i "/^qemu-x86_64: warning: TCG doesn't support requested feature: /d" "$1"
}

# Runs COMMAND... from BUILD_DIR on MODEL, its streams to NAME.out and
# NAME.err in the work directory, and sets `status`.
run_on() {
  local model=$1 name=$2
  shift 2
  (cd "$build" && qemu-x86_64 -cpu "$model" "$@") >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  drop_qemu_warnings "$work/$name.err"
}

# check MODEL NAME STATUS OUT ERR ARG...: recdump ARG... on MODEL prints
# the bytes of the files OUT and ERR and ends with STATUS.
check() {
  local model=$1 name=$2 want_status=$3 want_out=$4 want_err=$5
  shift 5
  run_on "$model" "$model.$name" ./recdump "$@"
  local bad=""
  ((status == want_status)) || bad+=" status $(status_text "$status"), not $want_status;"
  cmp -s "$work/$model.$name.out" "$want_out" || bad+=" stdout differs;"
  cmp -s "$work/$model.$name.err" "$want_err" || bad+=" stderr differs;"
  if [ -n "$bad" ]; then
    fail "recdump $name:$bad see $model.$name.{out,err}, against $want_out and $want_err"
  else
    echo "  recdump $name: $(stat -c %s "$want_out") bytes on stdout, $(stat -c %s "$want_err") on stderr, status $status"
  fi
}

# The level report prints the model's level alone.
check_level() {
  local model=$1 want=$2
  run_on "$model" "$model.level" bench/convert_level
  if ((status != 0)) || [ "$(cat "$work/$model.level.out")" != "$want" ] || [ -s "$work/$model.level.err" ] ||
      [ "$(wc -l <"$work/$model.level.out")" != 1 ]; then
    fail "convert_level: status $(status_text "$status"), printed '$(head -c 100 "$work/$model.level.out")', not '$want'"
  else
    echo "  convert_level: $want"
  fi
}

# A test program's level tables run at the levels the model has and pass:
# portable and those up to its own, never one above (which would be SIGILL).
check_suite() {
  local model=$1 program=$2 filter=$3 want_levels=$4 name levels
  name=$(basename "$program")
  run_on "$model" "$model.$name.list" "$program" --gtest_list_tests --gtest_filter="$filter"
  levels=$(grep -o 'GetParam() = .*' "$work/$model.$name.list.out" | grep -oE 'portable|avx2|avx512' |
           awk '!seen[$0]++' | tr '\n' ' ')
  [ "${levels% }" = "$want_levels" ] || fail "$name lists the levels '${levels% }', not '$want_levels'"
  run_on "$model" "$model.$name" "$program" --gtest_filter="$filter" --gtest_brief=1
  if ((status != 0)); then
    fail "$name: status $(status_text "$status"); see $model.$name.{out,err}"
  else
    echo "  $name: $(grep -oE '[0-9]+ tests?' "$work/$model.$name.out" | tail -n 1) passed, at ${levels% }"
  fi
}

# What each run must print, from the level-free reference and by hand.
: >"$work/empty"
printf 'Usage ./recdump filename\nwhere filename is the name of Vardelk file to dump\n' >"$work/usage.out"
missing="$work/no such file.rec"
printf '%s: No such file or directory\n' "$missing" >"$work/missing.err"
for shape in $shapes; do
  "$build/bench/make_bench_file" "$shape" "$work/$shape.rec" 1 || fail "make_bench_file $shape"
  "$build/bench/printf_dump" "$work/$shape.rec" >"$work/$shape.want.out" 2>"$work/$shape.want.err"
  echo $? >"$work/$shape.want.status"
done

for model in $models; do
  level=${level_of[$model]}
  echo "$model: $level expected"
  check_level "$model" "$level"
  check "$model" sample 0 "$source_dir/examples/sample.txt" "$work/empty" "$source_dir/examples/sample.rec"
  for shape in $shapes; do
    check "$model" "$shape" "$(cat "$work/$shape.want.status")" "$work/$shape.want.out" "$work/$shape.want.err" \
      "$work/$shape.rec"
  done
  check "$model" usage 1 "$work/usage.out" "$work/empty"
  check "$model" missing 1 "$work/empty" "$work/missing.err" "$missing"
  # Levels a CPU lacks are left out of the lists (tests/levels.h), so the
  # tables run on qemu64 too; Haswell runs them at portable and AVX2.
  want_levels=portable
  [ "$level" = portable ] || want_levels="portable $level"
  check_suite "$model" tests/recdump_level_tests '*' "$want_levels"
  check_suite "$model" tests/recdump_tests 'Level/*:Dump/*' "$want_levels"
done

if ((failures)); then
  echo "cpu-models: $failures checks FAILED; the files are in $work"
  exit 1
fi
rm -rf "$work"
echo "cpu-models: every check passed on $models"
