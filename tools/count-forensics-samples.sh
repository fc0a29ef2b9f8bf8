#!/bin/bash
# Run by hand: how many of the original files of Debian's forensics-samples
# come back byte for byte from the vfat image through the recovery program's
# scan and save (the end-to-end test of its controllers).
#
#   tools/count-forensics-samples.sh [BUILD_DIR]
#
# The test opens the toolkit: without a display run it under
#   xvfb-run -a -s "-screen 0 1280x1024x24" tools/count-forensics-samples.sh
#
# Needs the packages forensics-samples-vfat and forensics-samples-files.
# A count is of distinct originals whose MD5 equals that of a recovered file.
set -euo pipefail

build=${1:-${KX_BUILD_DIR:-build}}
samples=/usr/share/forensics-samples
tests="$build/recovery-app/recovery_app_tests"

[ -f "$samples/fs.vfat.xz" ] || { echo "missing $samples/fs.vfat.xz (package forensics-samples-vfat)" >&2; exit 1; }
[ -d "$samples/original-files" ] || { echo "missing $samples/original-files (package forensics-samples-files)" >&2; exit 1; }
[ -x "$tests" ] || { echo "missing $tests: build the target recovery_app_tests first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "$samples/original-files" -type f -exec md5sum {} + | awk '{print $1}' | sort -u > "$work/originals.md5"
total=$(wc -l < "$work/originals.md5")

# Distinct originals among the files below a folder.
matches() {
    find "$1" -type f -exec md5sum {} + | awk '{print $1}' | sort -u | comm -12 - "$work/originals.md5" | wc -l
}

# The test keeps its saved files where KX_E2E_SAVE_DIR points.
mkdir -p "$work/ours"
KX_E2E_SAVE_DIR="$work/ours" "$tests" --gtest_filter='ForensicsSamplesEndToEnd.*' > "$work/ours.log" 2>&1 ||
    { cat "$work/ours.log" >&2; echo "the end-to-end test failed" >&2; exit 1; }
if grep -q "SKIPPED" "$work/ours.log"; then
    cat "$work/ours.log" >&2
    exit 1
fi
our_count=$(matches "$work/ours")

printf '%s of %s originals whole\n' "$our_count" "$total"
