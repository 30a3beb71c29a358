#!/usr/bin/env bash
# fuzz/mutants.sh [-seconds N] [TARGET...]: plants, one at a time, each
# fault listed in fuzz/mutants/TARGET.txt (all lists without a TARGET),
# builds TARGET's fuzzer with it, runs the fuzzer from the committed corpus
# for N seconds (default 60) and reports whether the target caught the fault
# (a crash, a failed check, a timeout) and after how many seconds. The
# source is put back after each fault, also when the script is stopped.
# Run by hand: a target whose oracle misses a fault of its list needs a
# better oracle.
#
# A list holds faults separated by blank lines; '#' starts a comment line:
#
#   fault: what the planted fault is
#   file: path of the source file, from the top of the tree
#   find: text that occurs exactly once in the file
#   replace: what it becomes (may be empty)
#
# In find and replace, \n stands for a line end, \t for a tab and \\ for a
# backslash. Nothing found in a file run is kept: inputs and artefacts go to
# a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [ "${1:-}" = -seconds ]; then
  seconds=$2
  shift 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for list in fuzz/mutants/*.txt; do targets+=("$(basename "$list" .txt)"); done
fi

. fuzz/common.sh
fuzz_setup
top=$PWD

# mutant.py COMMAND LIST [INDEX]: "count" prints the number of faults,
# "show" the fault's description and file, "apply" plants it (the file is
# saved first as FILE.mutant-original).
helper=$(mktemp)
work=$(fuzz_scratch)
# A restored file is touched: it keeps its old time otherwise, older than
# the object built from the fault, and the next build would keep the fault.
restore() {
  for saved in $(find . -name '*.mutant-original' -not -path './build/*' 2>/dev/null); do
    mv "$saved" "${saved%.mutant-original}"
    touch "${saved%.mutant-original}"
  done
}
trap 'restore; rm -rf "$work" "$helper"' EXIT
cat >"$helper" <<'PYTHON'
import sys

def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            out.append({'n': '\n', 't': '\t', '\\': '\\'}.get(text[i + 1], '\\' + text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)

def faults(path):
    entries, entry = [], {}
    for line in open(path, encoding='utf-8').read().split('\n') + ['']:
        if line.startswith('#'):
            continue
        if line.strip() == '':
            if entry:
                entries.append(entry)
            entry = {}
            continue
        key, _, value = line.partition(':')
        entry[key.strip()] = value[1:] if value.startswith(' ') else value
    for e in entries:
        missing = [k for k in ('fault', 'file', 'find', 'replace') if k not in e]
        if missing:
            sys.exit(f'{path}: fault "{e.get("fault", "?")}" lacks {", ".join(missing)}')
    return entries

command, path = sys.argv[1], sys.argv[2]
entries = faults(path)
if command == 'count':
    print(len(entries))
    sys.exit(0)
e = entries[int(sys.argv[3])]
if command == 'show':
    print(f'{e["fault"]} ({e["file"]})')
    sys.exit(0)
source = open(e['file'], encoding='utf-8').read()
find, replace = unescape(e['find']), unescape(e['replace'])
found = source.count(find)
if found != 1:
    sys.exit(f'{path}: "{e["fault"]}": the text occurs {found} times in {e["file"]}')
open(e['file'] + '.mutant-original', 'w', encoding='utf-8').write(source)
open(e['file'], 'w', encoding='utf-8').write(source.replace(find, replace))
PYTHON

caught=0
planted=0
report=()
for target in "${targets[@]}"; do
  list=fuzz/mutants/$target.txt
  [ -f "$list" ] || { echo "fuzz/mutants.sh: no list $list" >&2; exit 2; }
  count=$(python3 "$helper" count "$list")
  for ((i = 0; i < count; i++)); do
    what=$(python3 "$helper" show "$list" "$i")
    python3 "$helper" apply "$list" "$i"
    planted=$((planted + 1))
    if ! fuzz_build "$target" >"$work/build.log" 2>&1; then
      restore
      report+=("$target: NOT BUILT  $what")
      echo "fuzz/mutants.sh: $target: the fault does not build: $what" >&2
      tail -n 20 "$work/build.log" >&2
      continue
    fi
    rm -rf "$work/run"
    mkdir -p "$work/run/new"
    start=$(date +%s%N)
    status=0
    (cd "$work/run" && TMPDIR="$work/run" "$top/build/fuzz/fuzz/$target-fuzzer" \
      -max_total_time="$seconds" "${fuzz_limits[@]}" -artifact_prefix="$work/run/" \
      new "$top/fuzz/corpus/$target" >"$work/run.log" 2>&1) || status=$?
    tenths=$((($(date +%s%N) - start) / 100000000))
    restore
    if [ "$status" -ne 0 ]; then
      caught=$((caught + 1))
      report+=("$target: caught in $((tenths / 10)).$((tenths % 10)) s  $what")
    else
      report+=("$target: MISSED  $what")
    fi
    echo "${report[-1]}"
  done
done
# The tree builds as committed again.
for target in "${targets[@]}"; do fuzz_build "$target" >/dev/null 2>&1 || true; done
echo
printf '%s\n' "${report[@]}"
echo "fuzz/mutants.sh: $caught of $planted planted faults caught within $seconds s"
