#!/usr/bin/env bash
# The Debian package as a clinic gets it: built by CPack, installed with dpkg, its desktop entry
# and AppStream metadata valid, the installed kx30ctl and launcher working in a fresh home
# folder, and removed again with the user's program folder kept. It installs into the system,
# so it runs only as root (as CI does) and exits 77 (skipped) otherwise.
# Usage: deb_test.sh BUILD-FOLDER SOURCE-FOLDER
set -u
build=$1
source=$2
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "installing a package needs root (CI runs the suite as root)"
command -v dpkg >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
    skip "dpkg and dpkg-shlibdeps (dpkg-dev) are needed"
dpkg-query -W -f='${Status}' kx30 2>/dev/null | grep -q 'install ok installed' &&
    skip "a kx30 package is installed already; this test would replace and remove it (dpkg --purge kx30 lets it run)"

work=$(mktemp -d)
installed=0
cleanup() {
    [ "$installed" = 1 ] && dpkg --purge kx30 >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM # a stopped test removes the package too
. "$source/tests/install/common.sh"
id=org.kx30.Companion

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
deb=$(ls "$work"/out/kx30_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: cpack made no kx30_*.deb"; ls -R "$work/out"; exit 1; }
echo "package: ${deb##*/}, $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends Recommends Suggests Installed-Size
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6svg6 libsodium23 fonts-liberation2 fonts-arphic-uming libgs-common libharfbuzz-subset0 libmdb3; do
    [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib"
done

installed=1
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    echo "FAIL: dpkg -i ${deb##*/}"
    exit 1
}

check "desktop-file-validate" 0 desktop-file-validate /usr/share/applications/$id.desktop
check "appstreamcli validate" 0 appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml
check "installed kx30ctl --help" 0 /usr/bin/kx30ctl --help
grep -q '^usage: kx30ctl' "$work/out.txt" || fail "kx30ctl --help printed no usage"
for f in /usr/bin/kx30 /usr/bin/kx30-devsim /usr/bin/kx30-start /usr/bin/kx30-mdb-reader /usr/share/man/man1/kx30ctl.1.gz /usr/share/man/man1/kx30.1.gz \
    /usr/share/icons/hicolor/256x256/apps/$id.png /usr/share/icons/hicolor/scalable/apps/$id.svg; do
    [ -e "$f" ] || fail "$f is not installed"
done

# The installed kx30ctl finds the installed .mdb reader: a file that is no database is its refusal.
printf 'not a database' >"$work/notes.mdb"
check "users import through the installed reader" 2 /usr/bin/kx30ctl --program-folder "$work" users import "$work/notes.mdb"
grep -qF "$work/notes.mdb: not an Access database" "$work/err.txt" || fail "users import said: $(cat "$work/err.txt")"

home=$work/home
folder=$home/.local/share/kx30
start_program /usr/bin/kx30-start "$home" "$folder"
expect_languages "$folder"

check "dpkg --purge" 0 dpkg --purge kx30
installed=0
for f in /usr/bin/kx30 /usr/bin/kx30ctl /usr/bin/kx30-start /usr/bin/kx30-mdb-reader /usr/share/kx30 /usr/share/applications/$id.desktop; do
    [ -e "$f" ] && fail "$f is left after the package was removed"
done
expect_languages "$folder"
[ -f "$folder/ORB_KX30.db" ] || fail "the user database went with the package"

[ "$fails" = 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "Debian package: all checks passed"
