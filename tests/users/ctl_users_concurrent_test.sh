#!/usr/bin/env bash
# Twenty kx30ctl users add of one name in three spellings at the same moment, into a new and into
# an existing database: exactly one user is made, every other add is refused with status 1 and
# MESSAGE/165, and the file stays sound. Usage: ctl_users_concurrent_test.sh PATH/TO/kx30ctl
set -u
ctl=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

race() { # race FOLDER: 20 adds started together
    local dir=$1 i names=(Bob bob BOB)
    mkdir -p "$dir/go"
    for i in $(seq 0 19); do
        (
            cd "$dir" || exit 9
            # Every add waits for the same moment, so that they overlap.
            while [ ! -e go/now ]; do sleep 0.01; done
            printf 'pw-%s\n' "$i" | "$ctl" users add "${names[i % 3]}" --password-stdin \
                >"out.$i" 2>"err.$i"
            echo $? >"status.$i"
        ) &
    done
    sleep 0.5
    touch "$dir/go/now"
    wait
}

judge() { # judge FOLDER WHAT USERS-BEFORE
    local dir=$1 what=$2 before=$3 ok=0 refused=0 i s
    for i in $(seq 0 19); do
        s=$(cat "$dir/status.$i")
        if [ "$s" = 0 ]; then
            ok=$((ok + 1))
        elif [ "$s" = 1 ] && grep -q "The name is exist, please input again!" "$dir/err.$i"; then
            refused=$((refused + 1))
        else
            fail "$what: add $i ended with status $s:"; cat "$dir/err.$i"
        fi
    done
    [ "$ok" = 1 ] || fail "$what: $ok adds succeeded, wanted 1"
    [ "$refused" = 19 ] || fail "$what: $refused adds refused with MESSAGE/165, wanted 19"
    local n
    n=$(sqlite3 "$dir/ORB_KX30.db" "SELECT count(*) FROM ORB_KX30 WHERE name_key = 'bob'")
    [ "$n" = 1 ] || fail "$what: $n users named bob"
    n=$(sqlite3 "$dir/ORB_KX30.db" "SELECT count(*) FROM ORB_KX30")
    [ "$n" = $((before + 1)) ] || fail "$what: $n users, wanted $((before + 1))"
    n=$(sqlite3 "$dir/ORB_KX30.db" "PRAGMA integrity_check")
    [ "$n" = ok ] || fail "$what: integrity_check says $n"
    (cd "$dir" && "$ctl" users list >list.txt 2>list.err) || fail "$what: list failed"
    n=$(grep -ci "	bob	" "$dir/list.txt")
    [ "$n" = 1 ] || fail "$what: the list shows $n users named bob"
}

race "$root/new"
judge "$root/new" "new database" 0

# A database as an earlier version left it: a plain index on the name key, and a user whose
# password an older program stored as typed.
mkdir -p "$root/existing"
sqlite3 "$root/existing/ORB_KX30.db" "CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName varchar(50), UserPassWord varchar(128), PassWordFlag INTEGER, CasePath varchar(200),
    name_key TEXT); CREATE INDEX ORB_KX30_name_key ON ORB_KX30(name_key);
    INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, name_key)
    VALUES('Amy', 'amy-pw', 0, '/c', 'amy');" || fail "could not make the existing database"
race "$root/existing"
judge "$root/existing" "existing database" 1
grep -qaF amy-pw "$root/existing/ORB_KX30.db" && fail "Amy's password is still in the clear"
n=$(sqlite3 "$root/existing/ORB_KX30.db" "SELECT count(*) FROM ORB_KX30 WHERE UserPassWord LIKE '\$argon2id\$%'")
[ "$n" = 2 ] || fail "$n hashed passwords, wanted 2"

[ "$fails" = 0 ] && echo "all passed"
exit "$fails"
