#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into the folder given (default: build-fuzz) and
# runs each for VANT_FUZZ_SECONDS seconds (default 30) from its seed corpus. A crash, a sanitizer
# report or a broken check fails the run; the input that caused it is kept in <folder>/artifacts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
[[ $build = /* ]] || build="$root/$build"
seconds=${VANT_FUZZ_SECONDS:-30}
cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in read_due_date read_repeat_days read_legacy_rows read_multistatus read_calendar; do
    # New inputs go to a corpus of the build's own; the seeds in the sources stay as they are.
    mkdir -p "$build/corpus/$target"
    echo "Fuzzing $target for $seconds s"
    "$build/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/${target}-" "$build/corpus/$target" "$root/fuzz/corpus/$target" \
        2>"$build/$target.log" || { tail -n 60 "$build/$target.log"; exit 1; }
    grep -E '^(Done|stat::number_of_executed_units)' "$build/$target.log"
done
