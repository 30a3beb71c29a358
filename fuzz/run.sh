#!/usr/bin/env bash
# fuzz/run.sh [-merge] TARGET [SECONDS]: runs one libFuzzer target for
# SECONDS (default 60), starting from its committed corpus in
# fuzz/corpus/TARGET/. The inputs it finds go to a scratch directory that is
# deleted at the end; with -merge, those that add coverage are first copied
# into fuzz/corpus/TARGET/ (named by the SHA-1 of their content), ready to be
# committed. Crashing inputs always land there as crash-*; so do inputs
# that hang one run past FUZZ_TIMEOUT seconds (default 10; kept as
# timeout-*), that take more than FUZZ_RSS_MB of memory (default 2048; kept
# as oom-*), and inputs with undefined behaviour, which end the run as a
# crash. Installs clang when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: fuzz/run.sh [-merge] TARGET [SECONDS]" >&2
  echo "  -merge  keep the new inputs that add coverage in fuzz/corpus/TARGET/" >&2
  exit 2
}

merge=0
if [ "${1:-}" = -merge ]; then
  merge=1
  shift
fi
[ $# -ge 1 ] && [ $# -le 2 ] || usage
target=$1
seconds=${2:-60}
[ -d "fuzz/corpus/$target" ] || { echo "fuzz/run.sh: no corpus fuzz/corpus/$target" >&2; usage; }

. fuzz/common.sh
fuzz_setup
fuzz_build "$target"

top=$PWD
fuzzer=$top/build/fuzz/fuzz/$target-fuzzer
corpus=$top/fuzz/corpus/$target
work=$(fuzz_scratch)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
mkdir "$work/new"
cd "$work"
# libFuzzer reads every directory given and writes what it finds to the
# first one, so the committed corpus is only read.
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "${fuzz_limits[@]}" \
  -artifact_prefix="$corpus/" new "$corpus"

found=$(find new -type f | wc -l)
if [ "$merge" -eq 0 ]; then
  echo "fuzz/run.sh: $found new inputs found, not kept (run with -merge to keep them)"
  exit 0
fi
before=$(find "$corpus" -type f | wc -l)
"$fuzzer" -merge=1 "${fuzz_limits[@]}" -artifact_prefix="$corpus/" "$corpus" new
after=$(find "$corpus" -type f | wc -l)
echo "fuzz/run.sh: $found new inputs found, $((after - before)) added to fuzz/corpus/$target/"
