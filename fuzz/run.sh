#!/usr/bin/env bash
# Builds the fuzz harnesses with the fuzz preset and runs each for a bounded time.
#
#   fuzz/run.sh SECONDS [libFuzzer flags...]     e.g. fuzz/run.sh 60, or fuzz/run.sh 900 -jobs=1
#
# Each harness starts from its committed seed corpus and keeps what it discovers in the build
# tree (build-fuzz/corpus/HARNESS), so the repository only changes by hand. A failing input lands
# in build-fuzz/artifacts/HARNESS/; copy it to fuzz/regressions/HARNESS/ once the fault is fixed.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [libFuzzer flags...]" >&2
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
harnesses=(fuzz_parse fuzz_runner_options fuzz_markup_escape fuzz_terminfo)

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${harnesses[@]}"

# Undefined behaviour already aborts (no recovery); ask for the stack that led there.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

failed=()
for harness in "${harnesses[@]}"; do
    corpus="$build/corpus/$harness"
    artifacts="$build/artifacts/$harness/"
    mkdir -p "$corpus" "$artifacts"
    echo "== $harness: ${seconds}s"
    # Argument vectors longer than a few hundred bytes add nothing the grammar has not seen;
    # terminal descriptions are a few kilobytes.
    case $harness in
        fuzz_terminfo) max_len=8192 ;;
        *) max_len=512 ;;
    esac
    # Past failures seed the run too: what broke once is worth mutating again.
    if ! "$build/$harness" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" "$@" \
        "$corpus" "$root/fuzz/corpus/$harness" "$root/fuzz/regressions/$harness"; then
        failed+=("$harness")
    fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzzing found failures in: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "fuzzing: no failure in ${harnesses[*]}"
