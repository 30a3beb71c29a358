# Sourced by the fuzz scripts: clang when missing, the locked build of one
# target in build/fuzz, and a scratch directory in memory.

# Installs clang and its sanitizer runtime when missing, then the project's
# packages.
fuzz_setup() {
  if ! command -v clang++ >/dev/null; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
      clang libclang-rt-dev
  fi
  tools/install-packages.sh
}

# fuzz_build TARGET: builds TARGET-fuzzer in build/fuzz. One build of the
# tree at a time: a second caller waits for the first one's build, then
# finds its target up to date (or builds its own).
fuzz_build() {
  mkdir -p build
  (
    flock 9
    CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF -DTESSEL_BENCHMARKS=OFF >/dev/null
    cmake --build build/fuzz --target "$1-fuzzer"
  ) 9>build/fuzz.lock
}

# A new scratch directory, in memory where the system has a place for it:
# the framework writes its UUID state files ("nodeid", "state") and the rule
# engine its state files into the working directory, and some targets keep
# a scratch file in TMPDIR; on a disk each of those writes would cost more
# than the run it belongs to.
fuzz_scratch() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    mktemp -d -p /dev/shm
  else
    mktemp -d
  fi
}

# What every run of a target gets: a timeout per input, a memory limit, and
# undefined behaviour that stops the run (the build stops at it too).
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzz_limits=(-timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb="${FUZZ_RSS_MB:-2048}")
