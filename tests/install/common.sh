# Shared by the install tests: failure counting and starting the installed program the way the
# desktop menu does.
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}
check() { # check DESCRIPTION EXPECTED-STATUS COMMAND...: output in $work/out.txt and err.txt
    local what=$1 want=$2
    shift 2
    "$@" >"$work/out.txt" 2>"$work/err.txt"
    local got=$?
    if [ "$got" != "$want" ]; then
        fail "$what: status $got, wanted $want"
        cat "$work/out.txt" "$work/err.txt"
    fi
}

# start_program LAUNCHER HOME FOLDER [ENV...]: starts LAUNCHER on the offscreen platform with the
# home folder HOME and waits until the program has made its start-up files in FOLDER (its
# default case folder and user database), then checks it is still running and ends it. The
# program has no way to quit on its own, so the test stops it, as closing the window would.
start_program() {
    local launcher=$1 home=$2 folder=$3
    shift 3
    mkdir -p "$home" "$work/runtime"
    chmod 700 "$work/runtime"
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/runtime" QT_LOGGING_RULES='qt.qpa.*=false' "$@" \
        "$launcher" >"$work/program.log" 2>&1 &
    local pid=$!
    for _ in $(seq 150); do
        [ -d "$folder/Case" ] && [ -f "$folder/ORB_KX30.db" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.5 # into the event loop: a start-up that fails after its files are made shows here
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null
    else
        wait "$pid"
        fail "$launcher ended by itself (status $?)"
        cat "$work/program.log"
    fi
    [ -d "$folder/Case" ] || fail "no default case folder in $folder"
    [ -f "$folder/ORB_KX30.db" ] || fail "no user database in $folder"
}

# expect_languages FOLDER: both shipped language files in FOLDER/Language, as shipped.
expect_languages() {
    local f
    for f in English.txt Chinese.txt; do
        [ -f "$1/Language/$f" ] || fail "no Language/$f in $1"
    done
}
