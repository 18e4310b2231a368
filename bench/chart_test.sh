#!/usr/bin/env bash
# bench/chart on a fixed table in run-bench's form: one bar per program and
# shape, longer for a longer time, every shape and time written out, a zero
# time drawn and said so, the title escaped, and a table it cannot read
# refused without a half-written chart.
set -euo pipefail
export LC_ALL=C
chart="$(dirname "$0")/chart"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "chart_test: $*" >&2; exit 1; }

cat >"$work/run.txt" <<'EOF'
best of 5, 300 MiB per shape, outputs to /dev/null unless piped; ratios are the other's time over recdump's:

| shape | recdump | printf | to_chars | read | printf / recdump | to_chars / recdump | recdump / read | recdump MB/s | recdump \| cat | pipe floor | pipe ratio | peak RSS |
|---|---|---|---|---|---|---|---|---|---|---|---|---|
| narrow | 0.111 s | 6.798 s | 0.892 s | 0.016 s | 61.37x | 8.05x | 6.93x | 5971 | 0.203 s | 0.215 s | 0.95x | 2.4 MiB |
| texts | 0.046 s | 1.111 s | 0.153 s | 0.018 s | 24.29x | 3.34x | 2.55x | 6880 | 0.115 s | 0.148 s | 0.78x | 2.4 MiB |
| small | 0.001 s | 0.012 s | 0.002 s | 0.000 s | 12.00x | 2.00x | 9.00x | 900 | 0.001 s | 0.001 s | 1.00x | 2.2 MiB |

smoke run: targets not judged, tiny files are noise
| shape | other | table |
|---|---|---|
| ignored | 1 | 2 |
EOF
"$chart" --title 'AMD EPYC & co <test>, level avx512' "$work/run.txt" >"$work/chart.svg" || fail "failed on a good table"
svg="$work/chart.svg"

[[ "$(head -c 5 "$svg")" == "<svg " ]] || fail "does not start with <svg"
[[ "$(tail -n 1 "$svg")" == "</svg>" ]] || fail "does not end with </svg>"
bars=$(grep -c '<rect class="bar"' "$svg")
((bars == 12)) || fail "$bars bars, not 4 for each of 3 shapes"
for shape in narrow texts small; do
  grep -q ">$shape</text>" "$svg" || fail "no name of $shape"
done
grep -q 'ignored' "$svg" && fail "drew a row of a later table"
for time in 0.111 6.798 0.892 0.016 0.046 1.111 0.153 0.018 0.001 0.012 0.002 0.000; do
  grep -q ">$time s</text>" "$svg" || fail "no label of $time s"
done
grep -q 'AMD EPYC &amp; co &lt;test&gt;, level avx512' "$svg" || fail "the title is missing or not escaped"
grep -q 'a time shown as 0.000 s is under' "$svg" || fail "the zero time is not said to be clamped"

# On each shape the bars' lengths go as the times: printf, to_chars,
# recdump, read.
awk '
  /<rect class="bar"/ {
    match($0, /width="[0-9.]+"/); w = substr($0, RSTART + 7, RLENGTH - 8) + 0
    match($0, /<title>[^,]*, [a-z_]+/); split(substr($0, RSTART + 7, RLENGTH - 7), p, ", ")
    width[p[1], p[2]] = w
  }
  END {
    split("narrow texts small", s, " ")
    for (i = 1; i <= 3; i++)
      if (!(width[s[i], "printf"] > width[s[i], "to_chars"] && width[s[i], "to_chars"] > width[s[i], "recdump"] &&
            width[s[i], "recdump"] > width[s[i], "read"] && width[s[i], "read"] >= 1)) {
        print "chart_test: the bars of " s[i] " are not in the order of their times" > "/dev/stderr"
        exit 1
      }
  }' "$svg"

# Well-formed XML, where xmllint is there to say so; the bench needs none.
if command -v xmllint >/dev/null; then xmllint --noout "$svg" || fail "not well-formed XML"; fi

printf '| shape | recdump | printf | to_chars | read |\n|---|---|---|---|---|\n| narrow | 0.1 s | fast | 0.2 s | 0.01 s |\n' >"$work/bad.txt"
if "$chart" "$work/bad.txt" >"$work/bad.svg" 2>"$work/bad.err"; then fail "drew a table with a time that is not one"; fi
[ ! -s "$work/bad.svg" ] || fail "wrote part of a chart for a bad table"
grep -q 'printf of narrow is not a time' "$work/bad.err" || fail "did not say what is wrong with the bad table"
if echo "no table here" | "$chart" >/dev/null 2>&1; then fail "drew a chart without a table"; fi
echo "chart_test: passed"
