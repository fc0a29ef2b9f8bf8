#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs the missing packages, configures
# and builds, then starts the recovery program (run) or runs every test (test).
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$top/build}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the missing packages of scripts/packages.txt: with "run" those above
# its tests section, with "test" all of them.
install_packages() {
    wanted=()
    mapfile -t wanted < <(awk -v mode="$1" '
        mode == "run" && /^# == tests/ { exit }
        { sub(/#.*/, "") } NF { print $1 }' "$top/scripts/packages.txt")
    missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Line tables only: crash reports and debuggers still name file and line, and
# the build compiles a tenth faster. ccache's depend mode takes the includes
# from the compiler's dependency file instead of running the preprocessor
# first.
export CCACHE_DEPEND=1
configure() {
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
}
configure_and_build() {
    configure
    cmake --build "$build" --parallel "$(nproc)"
}

# Tests run two per processor, up to four more than processors: much of their
# time goes to waiting for windows, child programs and timers (one per
# processor kept the processors of a 2-core machine busy 57% of the time in
# the plain build, 78% under AddressSanitizer). Under ThreadSanitizer they
# keep the processors busy on their own, one per processor.
# The tests' shared virtual display. -noreset: a server resets when its last
# client leaves, and a test opening the display meanwhile was skipped as if
# there were none.
screen="-screen 0 1280x1024x24 -dpi 96 -noreset"

test_jobs() {
    local cores
    cores=$(nproc)
    echo $((cores * 2 < cores + 4 ? cores * 2 : cores + 4))
}

# The threaded parts' tests again, built with ThreadSanitizer (GCC) in a folder
# of their own: framework, engine, scan tool, recovery logic (its thumbnail
# threads run the imaging code), card operations, and the card program's tests
# that share no screen. With AddressSanitizer+UndefinedBehaviorSanitizer, in the
# fuzz targets' clang folder, which is built with both already: the same, the
# framework's toolkit side (its shutdown watch ends nested modal dialogs), the
# file-system and imaging libraries' own tests (no threads of their own), and
# the recovery program's window tests that share no screen. The scan tool's FAT-structure
# tests (label "volume": whole volumes' chains, folders and tables, each card
# scanned many times and compared with The Sleuth Kit) run in the plain run
# only, for the CI's time: their threads are the engine's, the file-system
# library's own FAT tests run under AddressSanitizer. The scan tool's other
# whole-card suites (label "cards") run under AddressSanitizer, not under
# ThreadSanitizer: their threads too are the engine's.
# Tests that share the screen run one at a time, longer than the CI's time
# allows. The suppression files name only the desktop libraries the toolkit
# starts, which are not built for the sanitizers.
sanitized_run() {
    local dir=$1 labels=$2 jobs=$3 left=${4:-screen}
    (cd "$dir" && xvfb-run -a -s "$screen" \
        ctest --output-on-failure --parallel "$jobs" --timeout 600 -L "^($labels)\$" -LE "^($left)\$")
}
sanitized_options() {
    export TSAN_OPTIONS="halt_on_error=1 suppressions=$top/scripts/tsan.supp"
    export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp"
}
threaded=(framework engine kxscan recovery_app diagnostics_ops diagnostics_app)
addressed=(framework framework_gui engine filesystems kxscan recovery_app diagnostics_ops imaging recovery_ui
           recovery_ui_windows)
# The fuzz targets' seeds replayed (clang, ASan, UBSan; no exploration, so the
# same inputs every run), then the sanitized test builds. The builds run
# sanitized tools too (kxoem renders the programs' artwork, and each test
# program lists its cases).
sanitized_builds() {
    sanitized_options
    bash "$top/scripts/fuzz-fileinf.sh" replay "$build-fuzz"
    cmake -S "$top" -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=thread >/dev/null
    cmake --build "$build-tsan" --parallel "$(nproc)" --target "${threaded[@]/%/_tests}"
    cmake --build "$build-fuzz" --parallel "$(nproc)" --target "${addressed[@]/%/_tests}"
}
sanitized_tests() {
    sanitized_options
    sanitized_run "$build-tsan" "$(IFS='|'; echo "${threaded[*]}")" "$(nproc)" "screen|program|volume|cards"
    sanitized_run "$build-fuzz" "$(IFS='|'; echo "${addressed[*]}")" "$(test_jobs)" "screen|program|volume"
}

# The plain build's tests; the GUI tests (label "gui") open real windows on a
# virtual display.
plain_tests() {
    (cd "$build" && xvfb-run -a -s "$screen" \
        ctest --output-on-failure --parallel "$(test_jobs)" --timeout 600 "$@")
}

# The sanitized sets take about as long again as everything else: the test
# command runs them on a machine of six processors or more, where the whole
# stays within the hour (on two, they alone would take more than another
# hour). KX_SANITIZED=1 runs them anywhere, KX_SANITIZED=0 nowhere.
sanitizing() {
    case "${KX_SANITIZED:-auto}" in
        1) return 0 ;;
        0) return 1 ;;
        *) [ "$(nproc)" -ge 6 ] ;;
    esac
}

# The tests that run alone (label "serial") mostly wait for their program's
# windows and cards: their executables are built first, and they run while
# the rest of the build goes on at the lowest priority (a build attaches no
# card), and then beside the tests of the libraries below, which attach no
# card either (a library whose tests attach or detach a card, a loop device or
# a mount must not be listed). The rest of the build starts once ctest has
# read the test lists, which the build writes as it links.
cardless="platform|framework|framework_allocator|framework_gui|crypto|fileinf|recognition|imaging|engine"
cardless+="|filesystems|discrec|kxoem|devop|widgets|recovery_ui_windows"
start_alone_tests() {
    local targets
    mapfile -t targets < <(grep . "$build/alone-test-targets.txt")
    cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
    alone_log="$build/alone-tests.log"
    : >"$alone_log"
    set -m
    plain_tests -L '^serial$' >"$alone_log" 2>&1 &
    alone=$!
    set +m
    groups+=("$alone")
    until grep -qE '^ *Start +[0-9]+:|No tests were found|Total Test time' "$alone_log" ||
        ! kill -0 "$alone" 2>/dev/null; do
        sleep 1
    done
}
finish_alone_tests() {
    local passed=0
    wait "$alone" || passed=$?
    cat "$alone_log"
    [ "$passed" -eq 0 ] || exit "$passed"
}

case "$mode" in
    run)
        install_packages run
        configure_and_build
        if [ -x "$build/apps/KX5/KX5" ]; then
            exec "$build/apps/KX5/KX5"
        fi
        echo "Built the libraries and tools; the KX5 program itself is not built yet."
        ;;
    test)
        install_packages test
        configure
        # Work started in the background is ended with the command.
        groups=()
        trap 'for g in "${groups[@]}"; do kill -- -"$g" 2>/dev/null || true; done' EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM HUP
        start_alone_tests
        nice -n 19 cmake --build "$build" --parallel "$(nproc)"
        if sanitizing; then
            # The plain tests mostly wait for windows, child programs and
            # cards: the sanitized builds run meanwhile, at the lowest
            # priority, in a process group of their own (ended with the
            # command), their output kept for after.
            builds_log="$build/sanitized-builds.log"
            set -m
            (renice -n 19 "$BASHPID" >/dev/null; sanitized_builds) >"$builds_log" 2>&1 &
            builds=$!
            set +m
            groups+=("$builds")
        else
            if [ "${KX_SANITIZED:-auto}" = 0 ]; then
                echo "The sanitized sets are left out (KX_SANITIZED=0)."
            else
                echo "The sanitized sets are left out on $(nproc) processors (fewer than six);" \
                    "KX_SANITIZED=1 runs them too."
            fi
        fi
        plain_tests -L "^($cardless)\$"
        finish_alone_tests
        plain_tests -LE "^(serial|$cardless)\$"
        sanitizing || exit 0
        built=0
        wait "$builds" || built=$?
        cat "$builds_log"
        if [ "$built" -ne 0 ]; then
            echo "The sanitized builds failed." >&2
            exit "$built"
        fi
        sanitized_tests
        ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac
