#!/usr/bin/env bash
# `cmake --install` into a private prefix: every file in its place, the desktop entry and the
# AppStream metadata valid, the manual page listing every command, and the installed launcher
# making and keeping the user's program folder. Usage: install_tree_test.sh BUILD-FOLDER SOURCE-FOLDER
set -u
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source/tests/install/common.sh"
id=org.kx30.Companion
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
}

for f in bin/kx30 bin/kx30ctl bin/kx30-devsim bin/kx30-start bin/kx30-mdb-reader; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in share/kx30/Language/English.txt share/kx30/Language/Chinese.txt \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/256x256/apps/$id.png \
    share/man/man1/kx30ctl.1.gz share/man/man1/kx30-devsim.1.gz share/man/man1/kx30.1.gz \
    share/man/man1/kx30-start.1.gz share/doc/kx30/README.md share/doc/kx30/cli.md share/doc/kx30/admin-guide.md; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done

# The PNG's header says 256 by 256 (width and height are bytes 16 to 23 of the file).
png=$prefix/share/icons/hicolor/256x256/apps/$id.png
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
[ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = 0000010000000100 ] || fail "the icon is not 256 by 256"

check "desktop-file-validate" 0 desktop-file-validate "$prefix/share/applications/$id.desktop"
check "appstreamcli validate" 0 appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/share/applications/$id.desktop")
[ "$exec_name" = kx30-start ] || fail "the desktop entry starts '$exec_name', not the launcher"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
# One product name: the menu entry and the AppStream name are the window title, in both languages.
for lang in English:Name= Chinese:'Name\[zh_CN\]='; do
    title=$(sed -n 's/^1174=//p' "$source/lang/${lang%%:*}.txt" | tr -d '\r')
    grep -qx "${lang#*:}$title" "$prefix/share/applications/$id.desktop" ||
        fail "the menu entry's ${lang%%:*} name is not the window title '$title'"
done
grep -qF "<name>$(sed -n 's/^1174=//p' "$source/lang/English.txt" | tr -d '\r')</name>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "the AppStream name is not the window title"

# The manual page carries every command of --help and the program-folder option.
zcat "$prefix/share/man/man1/kx30ctl.1.gz" >"$work/page.1" || fail "the manual page is not gzip"
"$prefix/bin/kx30ctl" --help >"$work/help.txt" || fail "kx30ctl --help"
commands=$(awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' "$work/help.txt" | sort -u)
[ -n "$commands" ] || fail "kx30ctl --help lists no commands"
for cmd in $commands; do
    grep -q "^  $cmd " "$work/page.1" || fail "the manual page lacks the command $cmd"
done
grep -q 'program\\-folder' "$work/page.1" || fail "the manual page lacks --program-folder"
for page in "$prefix"/share/man/man1/*.1.gz; do
    zcat "$page" | grep -q '@[A-Z_]*@' && fail "${page##*/} has an unfilled placeholder"
    # Rendered as man shows it, without a complaint from the formatter.
    if command -v man >/dev/null; then
        (cd "$prefix/share/man" && MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) >"$work/man.txt"
        [ -s "$work/man.txt" ] && fail "${page##*/}: $(cat "$work/man.txt")"
    fi
done

# First start in a fresh home folder: the program folder is made, private, with the shipped
# language files, and the program starts in it.
home=$work/home
folder=$home/.local/share/kx30
start_program "$prefix/bin/kx30-start" "$home" "$folder"
expect_languages "$folder"
for f in English.txt Chinese.txt; do
    cmp -s "$source/lang/$f" "$folder/Language/$f" || fail "Language/$f differs from the shipped one"
done
[ "$(stat -c %a "$folder")" = 700 ] || fail "the program folder is mode $(stat -c %a "$folder"), not 700"

# A newer package brings a language and a splash picture: they are added; the user's edited
# file stays as it is, and a file the user deleted stays deleted.
echo "; the user's own line" >>"$folder/Language/English.txt"
cp "$folder/Language/English.txt" "$work/edited.txt"
rm "$folder/Language/Chinese.txt"
cp "$source/lang/English.txt" "$prefix/share/kx30/Language/Added.txt"
cp "$png" "$prefix/share/kx30/KX30.jpg"
start_program "$prefix/bin/kx30-start" "$home" "$folder"
cmp -s "$work/edited.txt" "$folder/Language/English.txt" || fail "the user's English.txt was overwritten"
[ -e "$folder/Language/Chinese.txt" ] && fail "the deleted Chinese.txt came back"
[ -f "$folder/Language/Added.txt" ] || fail "the new language file was not added"
cmp -s "$png" "$folder/KX30.jpg" || fail "the new splash picture was not added"

# An absolute XDG_DATA_HOME is used; a relative one is ignored. Through a link to the launcher,
# as from /usr/local/bin.
ln -s "$prefix/bin/kx30-start" "$work/kx30-link"
start_program "$work/kx30-link" "$work/home2" "$work/xdg/kx30" XDG_DATA_HOME="$work/xdg"
expect_languages "$work/xdg/kx30"
cd "$work" || exit 1
start_program "$prefix/bin/kx30-start" "$work/home3" "$work/home3/.local/share/kx30" XDG_DATA_HOME=rel
[ -e "$work/rel" ] && fail "a relative XDG_DATA_HOME was used"

# kx30ctl on that program folder from elsewhere, both spellings of the option; relative paths
# among the arguments are taken from it.
ctl=$prefix/bin/kx30ctl
check "add a user with --program-folder" 0 sh -c "printf 'pw\n' | '$ctl' --program-folder '$folder' users add Ann --remember --password-stdin"
[ "$(cat out.txt)" = "$(printf '1\tAnn\t1\t%s/Case/1' "$folder")" ] || fail "users add printed: $(cat out.txt)"
[ -d "$folder/Case/1" ] || fail "no case folder Case/1 in the program folder"
[ -e "$work/ORB_KX30.db" ] && fail "users add wrote into the current folder"
check "list with --program-folder=" 0 "$ctl" --program-folder="$folder" users list
grep -q "Ann" out.txt || fail "users list does not show Ann"
check "cases of a relative folder" 0 "$ctl" --program-folder "$folder" cases Case/1
check "no folder after the option" 2 "$ctl" --program-folder
check "a folder that does not exist" 2 "$ctl" --program-folder "$work/none" users list
grep -q "no such folder" err.txt || fail "no message for a missing folder: $(cat err.txt)"
check "a file as the folder" 2 "$ctl" --program-folder "$work/edited.txt" users list
check "no command after the folder" 2 "$ctl" --program-folder "$folder"

# The installed kx30ctl reads an .mdb file through the reader installed beside it: a file that is
# no database is the reader's own refusal. Without the reader beside it, it says so.
printf 'not a database' >"$work/notes.mdb"
check "users import through the installed reader" 2 "$ctl" --program-folder "$folder" users import "$work/notes.mdb"
grep -qF "$work/notes.mdb: not an Access database" err.txt || fail "users import said: $(cat err.txt)"
mkdir -p "$work/alone"
cp "$ctl" "$work/alone/kx30ctl"
check "users import without the reader" 2 "$work/alone/kx30ctl" --program-folder "$folder" users import "$work/notes.mdb"
grep -qF "the reader of .mdb files $work/alone/kx30-mdb-reader is not installed" err.txt ||
    fail "users import without the reader said: $(cat err.txt)"

# Without the option, from a folder that holds no ORB_KX30.db and no System.ini, kx30ctl works
# on the menu's program folder; a folder of its own stays; --program-folder wins.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
check "the menu's program folder" 0 env -u XDG_DATA_HOME HOME="$home" "$ctl" --verbose users list
grep -q "Ann" "$work/out.txt" || fail "users list from elsewhere does not show Ann"
grep -qF "program folder $folder (the menu's" "$work/err.txt" || fail "--verbose said: $(cat "$work/err.txt")"
check "an absolute XDG_DATA_HOME" 0 env XDG_DATA_HOME="$work/xdg" HOME="$home" "$ctl" --verbose users list
grep -qF "program folder $work/xdg/kx30 " "$work/err.txt" || fail "--verbose said: $(cat "$work/err.txt")"
: >System.ini
check "a program folder of its own (no user database)" 2 env -u XDG_DATA_HOME HOME="$home" "$ctl" --verbose users list
grep -qF "program folder $work/elsewhere (the current folder)" "$work/err.txt" || fail "--verbose said: $(cat "$work/err.txt")"
grep -q "Ann" "$work/out.txt" && fail "a folder with System.ini was left for the menu's"
check "--program-folder wins" 0 env HOME="$work" "$ctl" --verbose --program-folder "$folder" users list
grep -q "Ann" "$work/out.txt" || fail "--program-folder did not win"
grep -qF "program folder $folder (--program-folder)" "$work/err.txt" || fail "--verbose said: $(cat "$work/err.txt")"
cd "$work" || exit 1

[ "$fails" = 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "install tree: all checks passed"
