#!/usr/bin/env bash
# kx30ctl users end to end on a fresh program folder. Usage: ctl_users_test.sh PATH/TO/kx30ctl
set -u
ctl=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fails=0
check() { # check DESCRIPTION EXPECTED-STATUS COMMAND...
    local what=$1 want=$2
    shift 2
    "$@" >out.txt 2>err.txt
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: status $got, wanted $want"; cat out.txt err.txt; fails=$((fails + 1))
    fi
}
expect_out() { # expect_out DESCRIPTION EXPECTED-STDOUT
    if [ "$(cat out.txt)" != "$2" ]; then
        echo "FAIL: $1: got"; cat out.txt; echo "wanted"; echo "$2"; fails=$((fails + 1))
    fi
}

check "list without a database" 2 "$ctl" users list
[ -e ORB_KX30.db ] && { echo "FAIL: list created a database"; fails=$((fails + 1)); }

# An empty file is an empty database: nothing to list, and nothing written through the reader.
: >ORB_KX30.db
check "list an empty file" 0 "$ctl" users list
[ -s out.txt ] && { echo "FAIL: empty file listed users"; cat out.txt; fails=$((fails + 1)); }
grep -q "empty" err.txt || { echo "FAIL: no word of the empty database"; cat err.txt; fails=$((fails + 1)); }
[ -s ORB_KX30.db ] && { echo "FAIL: list wrote into the empty file"; fails=$((fails + 1)); }
rm ORB_KX30.db

check "add Bob" 0 sh -c "printf 'S3cret-Bob\n' | '$ctl' users add Bob --password-stdin"
expect_out "add Bob" "$(printf '1\tBob\t0\t%s/Case/1' "$dir")"
[ -d Case/1 ] || { echo "FAIL: no case folder Case/1"; fails=$((fails + 1)); }

check "add O'Neil" 0 sh -c "printf 'pw-oneil\r\n' | '$ctl' users add \"O'Neil\" --remember --case-path data/ --password-stdin"
expect_out "add O'Neil" "$(printf "2\tO'Neil\t1\t%s/data/2" "$dir")"

check "add bob again" 1 sh -c "printf 'x\n' | '$ctl' users add bob --password-stdin"
grep -q "The name is exist, please input again!" err.txt || { echo "FAIL: no MESSAGE/165"; cat err.txt; fails=$((fails + 1)); }
for bad in "$(printf 'Li\nne')" "$(printf 'Tab\tbed')" "$(printf 'Esc\033[2J')" "$(printf 'C1\302\233x')"; do
    check "control character in a new name" 2 sh -c "printf 'x\n' | '$ctl' users add \"\$1\" --password-stdin" sh "$bad"
    grep -q "control character" err.txt || { echo "FAIL: no word of the control character"; cat err.txt; fails=$((fails + 1)); }
done
check "empty password" 1 sh -c "printf '\n' | '$ctl' users add Amy --password-stdin"
check "no password" 1 sh -c "'$ctl' users add Amy --password-stdin </dev/null"
check "no terminal" 1 sh -c "'$ctl' users add Amy </dev/null"
check "long name" 2 sh -c "printf 'x\n' | '$ctl' users add ABCDEFGHIJKLMNOPQRST --password-stdin"
check "long password" 1 sh -c "printf '12345678901234567890\n' | '$ctl' users add Amy --password-stdin"
check "bad option" 2 "$ctl" users add Amy --bogus
check "no name" 2 "$ctl" users delete

check "list" 0 "$ctl" users list
expect_out "list" "$(printf "1\tBob\t0\t%s/Case/1\n2\tO'Neil\t1\t%s/data/2" "$dir" "$dir")"

check "passwd" 0 sh -c "printf 'N3w-pass\n' | '$ctl' users passwd BOB --password-stdin"
check "passwd unknown" 1 sh -c "printf 'x\n' | '$ctl' users passwd Zed --password-stdin"

touch data/2/1.dt data/2/2.dt
check "delete" 0 "$ctl" users delete "o'neil"
expect_out "delete keeps the tests" "deleted O'Neil (ID 2); case folder $dir/data/2 kept with its 2 tests (--yes deletes them too)"
check "delete again" 1 "$ctl" users delete "O'Neil"
[ -d data/2 ] || { echo "FAIL: delete removed the case folder"; fails=$((fails + 1)); }
check "list after delete" 0 "$ctl" users list
expect_out "list after delete" "$(printf '1\tBob\t0\t%s/Case/1' "$dir")"

for secret in S3cret-Bob pw-oneil N3w-pass; do
    if grep -rqaF -- "$secret" .; then
        echo "FAIL: password $secret found in the program folder"; fails=$((fails + 1))
    fi
done

# Names stored by another program with control characters are listed escaped, one line each.
sqlite3 ORB_KX30.db "INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, name_key) VALUES('Ev' || char(10) || 'e\\' || char(9) || char(127) || char(155), 'x', 0, '/c' || char(13), 'eve')"
check "list escapes" 0 "$ctl" users list
expect_out "list escapes" "$(printf '1\tBob\t0\t%s/Case/1\n3\tEv\\x0Ae\\\\\\x09\\x7F\\xC2\\x9B\t0\t/c\\x0D/3' "$dir")"

# --yes deletes the case folder with the user, but nothing when the folder holds another user's.
check "add Dan" 0 sh -c "printf 'pw-dan\n' | '$ctl' users add Dan --case-path dan --password-stdin"
check "add Cat inside Bob's folder" 0 sh -c "printf 'pw-cat\n' | '$ctl' users add Cat --case-path Case/1 --password-stdin"
touch dan/4/1.dt Case/1/1.dt
check "delete --yes refused" 1 "$ctl" users delete Bob --yes
grep -q "nothing was deleted" err.txt || { echo "FAIL: no word of the refusal"; cat err.txt; fails=$((fails + 1)); }
[ -e Case/1/1.dt ] || { echo "FAIL: a refused delete removed a test"; fails=$((fails + 1)); }
"$ctl" users list | grep -q "	Bob	" || { echo "FAIL: a refused delete removed the user"; fails=$((fails + 1)); }
check "delete --yes" 0 "$ctl" users delete Dan --yes
expect_out "delete --yes" "deleted Dan (ID 4) and its case folder $dir/dan/4 with its 1 test"
[ -e dan/4 ] && { echo "FAIL: --yes kept the case folder"; fails=$((fails + 1)); }
[ -d dan ] || { echo "FAIL: --yes removed the base folder"; fails=$((fails + 1)); }
check "--yes on another command" 2 "$ctl" users list --yes

printf 'garbage, not a database' >ORB_KX30.db
check "damaged database" 1 "$ctl" users list
grep -q "not a database" err.txt || { echo "FAIL: no engine text"; cat err.txt; fails=$((fails + 1)); }

[ "$fails" = 0 ] && echo "all passed"
exit "$fails"
