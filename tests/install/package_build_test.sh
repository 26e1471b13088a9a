#!/usr/bin/env bash
# The package build (scripts/package) builds only what the package installs: the programs, the
# manual pages and the icon, and none of the tests, benchmarks or fuzz targets.
# Usage: package_build_test.sh SOURCE-FOLDER
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source/tests/install/common.sh"

"$source/scripts/package" --configure "$work/build" >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    echo "FAIL: scripts/package --configure"
    exit 1
}
# Every executable the default target would build.
ninja -C "$work/build" -t targets all | sed -n 's/^\([^:]*\): CXX_EXECUTABLE_LINKER.*/\1/p' |
    sed 's|.*/||' | sort >"$work/programs.txt"
[ "$(tr '\n' ' ' <"$work/programs.txt")" = "kx30 kx30-devsim kx30-mdb-reader kx30ctl " ] ||
    fail "the package build makes more than the installed programs: $(tr '\n' ' ' <"$work/programs.txt")"
grep -q '^KX30_BUILD_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "KX30_BUILD_TESTS is not off"
[ -e "$work/build/CTestTestfile.cmake" ] && fail "the package build has tests"

[ "$fails" = 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "package build: only what the package installs"
