#!/usr/bin/env bash
# Instructions per operation of the beacon path and of an idle frame, counted by
# callgrind over bench/instruction_counts.cpp; for tracking, also the L1
# instruction-cache misses from callgrind's cache simulation (this machine's
# cache sizes). Instruction counts are the stable figure on a shared machine.
#
#   bench/instructions.sh BUILD_DIR
#
# The callgrind files stay in BUILD_DIR/callgrind/ for callgrind_annotate.
set -euo pipefail
build="${1:?usage: bench/instructions.sh BUILD_DIR}"
program="$build/bench/instruction_counts"
out="$build/callgrind"
[ -x "$program" ] || { echo "instructions: $program is not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "instructions: valgrind is not installed" >&2; exit 1; }
mkdir -p "$out"

# event NAME FILE: the collected total of one event of a callgrind file.
event() {
  awk -v name="$1" '
    /^events:/ { for (i = 2; i <= NF; i++) if ($i == name) column = i - 1 }
    /^totals:/ { print $(column + 1) }' "$2"
}

# measure OPERATION COUNT [valgrind options...]: prints "total divisor".
measure() {
  local op="$1" count="$2"; shift 2
  local file="$out/$op${CACHE_SUFFIX:-}.out" divisor
  divisor="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" "$@" \
    "$program" "$op" "$count" 2>"$out/$op${CACHE_SUFFIX:-}.log")" \
    || { cat "$out/$op${CACHE_SUFFIX:-}.log" >&2; exit 1; }
  echo "$file $divisor"
}

per_op() {  # TOTAL DIVISOR
  awk -v t="$1" -v d="$2" 'BEGIN { printf "%.0f", t / d }'
}

printf '%-44s %14s\n' "operation" "instructions"
row() {  # LABEL OPERATION COUNT
  local file divisor
  read -r file divisor < <(measure "$2" "$3")
  printf '%-44s %14s\n' "$1" "$(per_op "$(event Ir "$file")" "$divisor")"
}
row "track one info beacon" track 2000
row "flush a batch of 100 (to the upload)" batch 20
row "per beacon: tracked, batched, answered" amortised 20
row "idle frame, all services" idle-frame 2000

read -r file divisor < <(CACHE_SUFFIX=-cache measure track 2000 --cache-sim=yes)
printf '%-44s %14s\n' "track one info beacon: L1i misses" \
  "$(per_op "$(event I1mr "$file")" "$divisor")"
