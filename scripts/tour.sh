#!/usr/bin/env bash
# A tour of the whole system without a person: on a virtual display (Xvfb) it drives the real
# programs the way an operator and four customers would, and saves a screenshot of each step in
# tour/ at the repository's root:
#   Zandrel: settings saved, connected, database created and initialised, a job title added,
#            four staff members added with their photos;
#   Pemberlo: two ratings stored, the second with a comment typed on the kiosk's on-screen
#             keyboard (pemberlo --keyboard: pinyin in 中, letters in 英), a repeat within 30
#             minutes refused; two low ratings (103 with 1 and a complaint, 104 with 0 and the
#             default comment); the kiosk as a rating station shows it (pemberlo --station),
#             filling the screen, without and with the keyboard;
#   Zandrel: the statistics check, which starts Report;
#   Report: the trend of the ratings, the counters, and the print preview of its report;
#           差评跟进: the two low ratings as cases, one taken up and closed with notes, the other
#           (a test press) set aside with its reason and shown under 已作废.
# The programs run from copies in a temporary folder (each reads the Setup.ini beside itself) on
# an embedded store in that folder; nothing outside it is touched but tour/.
#   scripts/tour.sh            uses the programs in build/bin (./run.sh tour builds them first)
#   TOUR_BIN=dir scripts/tour.sh   uses the programs in another folder
#   TOUR_KEEP=1 scripts/tour.sh    keeps the temporary folder (logs, store, Setup.ini)
#
# The same road with the installed programs (the packages of ./run.sh package), as root:
#   scripts/tour.sh installed OFFICE_USER KIOSK_USER
# Zandrel runs from /usr/bin as OFFICE_USER on the computer's embedded store (server address
# 127.0.0.1, kept in /var/lib/staff-rating), and saves the user's own Setup.ini; the tour copies
# it to /etc/staff-rating/Setup.ini as the README says; the rating station (pemberlo-station)
# runs as KIOSK_USER and brings the kiosk back after each customer. Both users must be members
# of the group staff-rating. scripts/check-installed.sh runs this and checks what it left.
#
# Exits non-zero, with the step, a screenshot (tour/failed.png) and the programs' logs, when a
# step does not go as it should.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/setup.sh

install_missing_packages xvfb xdotool xclip imagemagick x11-utils

BIN=${TOUR_BIN:-$ROOT/build/bin}
OUT=$ROOT/tour
SCREEN=1280x900x24
WAIT=20 # seconds any one window may take to appear or go

INSTALLED=""
if [ "${1:-}" = "installed" ]; then
    INSTALLED=yes
    OFFICE_USER=${2:?the user who runs Zandrel}
    KIOSK_USER=${3:?the user who runs the rating station}
    BIN=/usr/libexec/staff-rating
    [ "$(id -u)" -eq 0 ] || { echo "tour: the installed road runs as root" >&2; exit 1; }
fi

for program in Zandrel Pemberlo Report; do
    if [ ! -x "$BIN/$program" ]; then
        echo "tour: $BIN/$program is missing; build first (./run.sh tour builds and tours)." >&2
        exit 1
    fi
done

WORK=$(mktemp -d /tmp/rating-tour.XXXXXX)
PHOTOS=$WORK/photos
LOGS=$WORK/logs
mkdir -p "$PHOTOS" "$LOGS"
if [ -n "$INSTALLED" ]; then
    OFFICE=$BIN                            # Zandrel and Report, installed
    KIOSK=$BIN                             # Pemberlo, installed
    STORE=127.0.0.1                        # the computer's embedded store
    ZANDREL=(runuser -u "$OFFICE_USER" -- /usr/bin/zandrel)
    STATION=(runuser -u "$KIOSK_USER" -- /usr/bin/pemberlo-station --stderr)
    # The users' programs read the photos and start in this folder.
    chmod 0755 "$WORK" "$PHOTOS"
else
    OFFICE=$WORK/office # Zandrel and Report, with the Setup.ini Zandrel writes
    KIOSK=$WORK/kiosk   # Pemberlo, with its copy of Setup.ini
    STORE=$WORK/store   # the embedded store: the server address typed into Zandrel
    mkdir -p "$OFFICE" "$KIOSK" "$WORK/config" "$WORK/data"
    mkdir -m 0700 "$STORE" "$WORK/runtime"
    cp "$BIN/Zandrel" "$BIN/Report" "$OFFICE/"
    cp "$BIN/Pemberlo" "$KIOSK/"
    ZANDREL=("$OFFICE/Zandrel")
fi

XVFB_PID=""
ZANDREL_PID=""
KIOSK_PID=""
LAST_KIOSK_PID=""
STATION_PID=""
REPORT_PID=""
STEP=0
STEP_NAME="setting up"
MAIN_WINDOWS=() # the programs' own windows; every other named window is a box or dialog
KIOSK_ARGUMENTS=() # what the next kiosk is started with

# ---------------------------------------------------------------------------------------------
# Ending: the processes this tour started, by their ids, and the virtual display.

# True while process PID runs (an ended child not yet reaped counts as ended).
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    local i
    for i in $(seq 30); do
        alive "$pid" || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

finish() {
    local status=$?
    stop_pid "$STATION_PID"
    stop_pid "$KIOSK_PID"
    stop_pid "$REPORT_PID"
    stop_pid "$ZANDREL_PID"
    stop_pid "$XVFB_PID"
    if [ "${TOUR_KEEP:-}" = "1" ] || [ $status -ne 0 ]; then
        echo "tour: the temporary folder is kept: $WORK"
    else
        rm -rf "$WORK"
    fi
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------------
# Windows, found by name or by the program that owns them.

# Every visible window with a name, as "id name" lines.
visible_windows() {
    local id name
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
        [ -n "$name" ] && printf '%s %s\n' "$id" "$name"
    done
}

is_main_window() {
    local id=$1 main
    for main in "${MAIN_WINDOWS[@]}"; do
        [ "$main" = "$id" ] && return 0
    done
    return 1
}

# Visible named windows that are not the programs' own windows: boxes and dialogs.
open_boxes() {
    local id name
    while read -r id name; do
        is_main_window "$id" || printf '%s %s\n' "$id" "$name"
    done < <(visible_windows)
}

fail() {
    echo "tour: step $STEP ($STEP_NAME) failed: $*" >&2
    if [ -n "${DISPLAY:-}" ] && import -window root "$OUT/failed.png" 2>/dev/null; then
        echo "tour: the screen at that moment: $OUT/failed.png" >&2
        echo "tour: windows open then:" >&2
        visible_windows | sed 's/^/  /' >&2 || true
    fi
    local log
    for log in "$LOGS"/*.log; do
        [ -s "$log" ] || continue
        echo "--- ${log##*/} (last lines)" >&2
        tail -n 15 "$log" >&2
    done
    exit 1
}

# The functions that find a window leave its id in FOUND (not echoed: they must run in this shell,
# so that a failure ends the tour and MAIN_WINDOWS keeps what they add).
FOUND=""

# wait_main_window NAME PID: the main window titled NAME of process PID (or of its child: runuser
# starts the program as a child); it joins MAIN_WINDOWS, and FOUND_PID is the program's process.
wait_main_window() {
    local name=$1 pid=$2 deadline=$((SECONDS + WAIT)) id owner
    while [ $SECONDS -lt $deadline ]; do
        alive "$pid" || fail "$name ended before its window appeared"
        for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
            owner=$(xdotool getwindowpid "$id" 2>/dev/null) || continue
            if [ "$owner" = "$pid" ] || [ "$(ps -o ppid= -p "$owner" | tr -d ' ')" = "$pid" ]; then
                MAIN_WINDOWS+=("$id")
                sleep 0.5 # let it paint
                FOUND=$id
                FOUND_PID=$owner
                return 0
            fi
        done
        sleep 0.2
    done
    fail "the window \"$name\" did not appear within $WAIT s"
}

# wait_window_of_program PATH [NOT_PID]: the first visible named window of a process running PATH
# (other than NOT_PID); FOUND_PID is that process.
FOUND_PID=""
wait_window_of_program() {
    local program=$1 not_pid=${2:-} deadline=$((SECONDS + WAIT)) id name pid
    while [ $SECONDS -lt $deadline ]; do
        while read -r id name; do
            pid=$(xdotool getwindowpid "$id" 2>/dev/null) || continue
            [ "$pid" != "$not_pid" ] || continue
            if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ]; then
                FOUND=$id
                FOUND_PID=$pid
                return 0
            fi
        done < <(visible_windows)
        sleep 0.2
    done
    fail "no window of $program appeared within $WAIT s"
}

# wait_box TITLE: the one box or dialog titled TITLE. Another box appearing instead fails the
# step with its title (for example the default error box, titled with the program's name).
wait_box() {
    local title=$1 deadline=$((SECONDS + WAIT)) id name
    while [ $SECONDS -lt $deadline ]; do
        while read -r id name; do
            if [ "$name" = "$title" ]; then
                sleep 0.4 # let it paint
                FOUND=$id
                return 0
            fi
            fail "expected the box \"$title\", got the box \"$name\""
        done < <(open_boxes)
        sleep 0.2
    done
    fail "the box \"$title\" did not appear within $WAIT s"
}

wait_gone() {
    local id=$1 deadline=$((SECONDS + WAIT))
    while [ $SECONDS -lt $deadline ]; do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.2
    done
    fail "window $id did not close within $WAIT s"
}

# no_box_within SECONDS: fails when any box or dialog opens within that time.
no_box_within() {
    local deadline=$((SECONDS + $1)) id name
    while [ $SECONDS -lt $deadline ]; do
        while read -r id name; do
            fail "an unexpected box \"$name\" opened"
        done < <(open_boxes)
        sleep 0.2
    done
}

wait_exit() {
    local pid=$1 name=$2 deadline=$((SECONDS + WAIT))
    while [ $SECONDS -lt $deadline ]; do
        alive "$pid" || return 0
        sleep 0.2
    done
    fail "$name did not end within $WAIT s"
}

# ---------------------------------------------------------------------------------------------
# Input: clicks at the designed positions (client coordinates at 96 dpi), typing, keys.

click() { # click WINDOW X Y
    local x=$2 y=$3
    [ "$1" = "${K:-}" ] && [ -n "$KIOSK_AS_STATION" ] && read -r x y < <(on_station "$x" "$y")
    xdotool mousemove --window "$1" "$x" "$y" click 1
    sleep 0.3
}

# on_station X Y: where the designed point X, Y of the kiosk's form lies on a station's screen,
# the form scaled to fill the screen and centred on it (as pemberlo --station shows it).
KIOSK_AS_STATION=""
on_station() {
    awk -v x="$1" -v y="$2" -v size="${SCREEN%x*}" 'BEGIN {
        split(size, s, "x"); fw = 634; fh = 455
        f = s[1] / fw < s[2] / fh ? s[1] / fw : s[2] / fh
        ox = int((s[1] / f - fw) / 2); oy = int((s[2] / f - fh) / 2)
        printf "%d %d\n", (x + ox) * f, (y + oy) * f }'
}

# type_into WINDOW X Y TEXT: replaces the field's text. Plain ASCII is typed key by key; other
# text (Chinese) is pasted, since xdotool types a character outside the keyboard map by remapping
# a key for a moment, and the program then sometimes reads the key under the old map.
type_into() {
    click "$1" "$2" "$3"
    replace_text "$4"
}

replace_text() { # replace_text TEXT: replaces the text of the field that has the focus
    xdotool key --clearmodifiers ctrl+a
    if printf '%s' "$1" | LC_ALL=C grep -q '[^ -~]'; then
        printf '%s' "$1" | xclip -selection clipboard -i 2>>"$LOGS/xclip.log" ||
            fail "could not put \"$1\" on the clipboard"
        xdotool key --clearmodifiers ctrl+v
    else
        xdotool type --clearmodifiers --delay 40 "$1"
    fi
    sleep 0.2
}

tabs() { # tabs N [shift]: moves the focus N controls on (back with shift)
    local i
    for ((i = 0; i < $1; i++)); do
        xdotool key --clearmodifiers ${2:+$2+}Tab
        sleep 0.1
    done
    sleep 0.2
}

pick() { # pick WINDOW X Y INDEX: chooses the INDEX-th entry of a drop-down list, as a person does
    click "$1" "$2" "$3"
    sleep 0.3
    xdotool key Home
    local i
    for ((i = 0; i < $4; i++)); do
        xdotool key Down
    done
    xdotool key Return
    sleep 0.4
}

key() {
    xdotool key --clearmodifiers "$@"
    sleep 0.2
}

# ---------------------------------------------------------------------------------------------
# Screenshots: the screen cut to its windows, with the step written above.

CAPTION_FONT=$(fc-match -f '%{file}' 'Noto Sans CJK SC' 2>/dev/null || true)

step() {
    STEP=$((STEP + 1))
    STEP_NAME=$1
    echo "tour: $STEP. $STEP_NAME"
}

shot() { # shot NAME CAPTION: the next numbered screenshot (SHOT_WHOLE=1: the whole screen)
    local file trim=(-trim +repage)
    [ "${SHOT_WHOLE:-}" = 1 ] && trim=()
    file=$(printf '%s/%02d-%s.png' "$OUT" $((${#SHOTS[@]} + 1)) "$1")
    import -window root "$WORK/screen.png" || fail "could not take a screenshot"
    convert "$WORK/screen.png" "${trim[@]}" -bordercolor black -border 12 \
        -background '#1f2d3a' -fill white ${CAPTION_FONT:+-font "$CAPTION_FONT"} -pointsize 17 \
        -gravity north -splice 0x34 -annotate +0+7 "$STEP. $2" "$file" ||
        fail "could not write $file"
    SHOTS+=("$file")
}
SHOTS=()

# box TITLE NAME CAPTION [KEY...]: waits for the box, shoots it and closes it (Return by default).
box() {
    local title=$1 name=$2 caption=$3 id
    shift 3
    wait_box "$title"
    id=$FOUND
    shot "$name" "$caption — box «$title»"
    if [ $# -gt 0 ]; then key "$@"; else key Return; fi
    wait_gone "$id"
    sleep 0.3
}

# ---------------------------------------------------------------------------------------------
# The designed positions of the controls used (centre of each control, in its window).

# Zandrel: GroupBox1 at 8,8; GroupBox2 at 271,8; GroupBox3 at 487,8; GroupBox5 at 8,456.
Z_EDIT1=(164 39)     # server address
Z_EDIT2=(164 71)     # login
Z_EDIT3=(164 103)    # password
Z_BUTTON1=(80 152)   # 保存配置
Z_BUTTON2=(192 152)  # 连接服务器
Z_BUTTON3=(80 191)   # 建立数据库
Z_BUTTON5=(136 230)  # 初始化数据库以便于维护
Z_BUTTON6=(80 269)   # 职务维护
Z_BUTTON7=(192 269)  # 人员维护
Z_BUTTON9=(423 48)   # 添  加 (job)
Z_EDIT4=(404 342)    # job number
Z_EDIT5=(404 374)    # job title
Z_BUTTON12=(327 416) # 保存添加 (job)
Z_BUTTON16=(603 48)  # 添  加 (staff)
Z_EDIT6=(583 374)    # staff number
Z_EDIT7=(583 401)    # name
Z_COMBO2=(585 428)   # sex
Z_COMBO3=(585 455)   # job
Z_BUTTON19=(558 496) # 保存添加 (staff)
Z_BUTTON21=(558 535) # 照片更换
Z_BUTTON25=(136 520) # 统计员工评分

# Pemberlo: GroupBox1 at 8,8; GroupBox2 at 8,151.
K_COMBO1=(159 40)   # job
K_COMBO2=(367 40)   # staff number
K_COMBO3=(162 191)  # score
K_MEMO1=(308 320)   # comment
K_BUTTON1=(316 419) # 确定提交

# The kiosk's on-screen keyboard (pemberlo --keyboard), below the form at 0,455: its rows, each
# key's caption and width in letter widths (48 pixels, 4 apart, rows 36 high and 4 apart from
# 48 below the keyboard's top, each row centred in its 634 pixels).
KEY_ROWS=(
    "1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 0:1 退格:1.5"
    "q:1 w:1 e:1 r:1 t:1 y:1 u:1 i:1 o:1 p:1 、:1"
    "a:1 s:1 d:1 f:1 g:1 h:1 j:1 k:1 l:1 ：:1 ；:1"
    "大写:1.5 z:1 x:1 c:1 v:1 b:1 n:1 m:1 ，:1 。:1 换行:1.5"
    "中/英:2 “:1 ”:1 空格:4 ！:1 ？:1"
)
K_FIRST_CANDIDATE=(196 481) # the candidate bar's first word

# press_keys KEY...: presses each key of the kiosk's keyboard ("nihao" presses n, i, h, a, o).
press_keys() {
    local key
    for key in "$@"; do
        if [[ $key =~ ^[a-z][a-z]+$ ]]; then
            press_keys $(echo "$key" | sed 's/./& /g')
            continue
        fi
        read -r x y < <(printf '%s\n' "${KEY_ROWS[@]}" | awk -v want="$key" '{
            units = 0
            for (i = 1; i <= NF; i++) { split($i, k, ":"); units += k[2] }
            left = int((634 - (units * 48 + 4 * (NF - 1))) / 2)
            for (i = 1; i <= NF; i++) {
                split($i, k, ":")
                if (k[1] == want) { printf "%d %d\n", left + k[2] * 24, 455 + 48 + (NR - 1) * 40 + 18; exit }
                left += int(k[2] * 48) + 4
            } }')
        [ -n "${x:-}" ] || fail "the keyboard has no key $key"
        click "$K" "$x" "$y"
        x=""
    done
}

# ---------------------------------------------------------------------------------------------
# The virtual display and the photos.

start_display() {
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -br 3>"$WORK/display" \
        >"$LOGS/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$WORK/display" ] && break
        alive "$XVFB_PID" || fail "Xvfb did not start (see $LOGS/xvfb.log)"
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb gave no display within 10 s"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    if [ -n "$INSTALLED" ]; then
        # The users' own folders, as on their computer.
        unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    else
        # A fresh user: no settings, data or file-dialog history of the person running the tour.
        export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
    fi
}

make_photo() { # make_photo FILE BACKGROUND: a portrait silhouette, 240 x 320, JPEG
    convert -size 240x320 "gradient:$2" -fill '#f3e2d0' -draw 'circle 120,120 120,62' \
        -fill '#34495e' -draw 'ellipse 120,330 100,110 180,360' -quality 90 "$1" ||
        fail "could not make the photo $1"
}

start_zandrel() {
    (cd "$WORK" && exec "${ZANDREL[@]}" >"$LOGS/zandrel.log" 2>&1) &
    ZANDREL_PID=$!
    wait_main_window Zandrel "$ZANDREL_PID"
    Z=$FOUND
    ZANDREL_PROGRAM_PID=$FOUND_PID
}

# The kiosk for the next customer. Installed, the rating station brings it back after each
# customer: the next kiosk is the next window of the installed Pemberlo.
start_kiosk() {
    if [ -n "$INSTALLED" ]; then
        wait_window_of_program "$KIOSK/Pemberlo" "$LAST_KIOSK_PID"
        KIOSK_PID=$FOUND_PID
        MAIN_WINDOWS+=("$FOUND")
        sleep 0.5 # let it paint
    else
        (cd "$WORK" && exec "$KIOSK/Pemberlo" "${KIOSK_ARGUMENTS[@]}" >>"$LOGS/pemberlo.log" 2>&1) &
        KIOSK_PID=$!
        wait_main_window Pemberlo "$KIOSK_PID"
    fi
    K=$FOUND
}

forget_kiosk() {
    local id main=()
    for id in "${MAIN_WINDOWS[@]}"; do
        [ "$id" = "$K" ] || main+=("$id")
    done
    MAIN_WINDOWS=("${main[@]}")
    LAST_KIOSK_PID=$KIOSK_PID
    KIOSK_PID=""
}

start_station() {
    (cd "$WORK" && exec "${STATION[@]}" >>"$LOGS/pemberlo-station.log" 2>&1) &
    STATION_PID=$!
}

# Ends the rating station as systemd or the session would, with SIGTERM to the launcher itself
# (runuser would answer a signal by killing its child and itself): it must end the kiosk and
# exit with status 0.
stop_station() {
    local launcher status=0
    launcher=$(ps -o pid= --ppid "$STATION_PID" | tr -d ' ')
    [ -n "$launcher" ] || fail "the rating station is not running"
    kill -TERM "$launcher"
    wait "$STATION_PID" || status=$?
    STATION_PID=""
    [ "$status" -eq 0 ] || fail "the rating station exited with status $status on SIGTERM"
    alive "$LAST_KIOSK_PID" && fail "the kiosk still runs after the station stopped"
    grep -q "pemberlo-station\[[0-9]*\]: .*; the station stops$" "$LOGS/pemberlo-station.log" ||
        fail "the rating station's log does not end with its stop"
    return 0
}

# Qt's own Chinese translations are loaded by the program of process PID: Qt maps a loaded
# translation file into memory, so it is named in the process's memory map.
check_chinese_boxes() {
    grep -q '/qtbase_zh_CN\.qm$' "/proc/$1/maps" ||
        fail "$2 has not loaded Qt's Chinese translations (qtbase_zh_CN.qm); its boxes are English"
}

# rate JOB_INDEX STAFF_INDEX SCORE COMMENT: one customer at the kiosk, up to the submit button.
# An empty COMMENT keeps the comment box as the kiosk fills it.
rate() {
    start_kiosk
    pick "$K" "${K_COMBO1[@]}" "$1"
    no_box_within 1
    pick "$K" "${K_COMBO2[@]}" "$2"
    pick "$K" "${K_COMBO3[@]}" "$3"
    if [ -n "$4" ]; then
        type_into "$K" "${K_MEMO1[@]}" "$4"
    fi
}

# ---------------------------------------------------------------------------------------------
# The tour.

rm -rf "$OUT"
mkdir -p "$OUT"
start_display
make_photo "$PHOTOS/zhang-san.jpg" '#a9c8e8-#47698c'
make_photo "$PHOTOS/li-si.jpg" '#e8c3a9-#8c5a47'
make_photo "$PHOTOS/wang-wu.jpg" '#b9e0c0-#4f7d58'
make_photo "$PHOTOS/zhao-liu.jpg" '#d8c8ec-#65558c'

step "Zandrel starts on a fresh machine"
start_zandrel
no_box_within 1
shot zandrel-start "Zandrel on a fresh machine: no Setup.ini yet, the built-in defaults"

step "settings saved"
type_into "$Z" "${Z_EDIT1[@]}" "$STORE"
type_into "$Z" "${Z_EDIT2[@]}" "sa"
type_into "$Z" "${Z_EDIT3[@]}" ""
shot settings-typed "The server address is the folder of an embedded store; no password"
click "$Z" "${Z_BUTTON1[@]}"
if [ -n "$INSTALLED" ]; then
    check_chinese_boxes "$ZANDREL_PROGRAM_PID" Zandrel
    box "询问" save-no-password "Saving without a password asks first (是/否); the tour answers Yes" alt+y
    box "提示" settings-saved "Setup.ini written to the user's own folder"
    SAVED=$(getent passwd "$OFFICE_USER" | cut -d: -f6)/.config/staff-rating/Setup.ini
    grep -q "^IP=$STORE" "$SAVED" 2>/dev/null || fail "$SAVED does not hold IP=$STORE"
    # What the README tells the operator to do for the counter computers.
    install -m 0640 -o root -g staff-rating "$SAVED" /etc/staff-rating/Setup.ini
else
    box "询问" save-no-password "Saving without a password asks first; the tour answers Yes" alt+y
    box "提示" settings-saved "Setup.ini written beside Zandrel"
    grep -q "^IP=$STORE" "$OFFICE/Setup.ini" 2>/dev/null ||
        fail "Setup.ini beside Zandrel does not hold IP=$STORE"
    cp "$OFFICE/Setup.ini" "$KIOSK/Setup.ini" # what the operator does for each kiosk
fi

step "connected"
click "$Z" "${Z_BUTTON2[@]}"
no_box_within 2
shot connected "Connected: the server fields are locked, the database buttons unlocked"

step "database created"
click "$Z" "${Z_BUTTON3[@]}"
box "提示" database-created "create database score"

step "database initialised"
click "$Z" "${Z_BUTTON5[@]}"
box "提示" database-initialised "The three tables and the three seed job titles"

step "job titles"
click "$Z" "${Z_BUTTON6[@]}"
box "提示" job-maintenance-open "Job maintenance opened"
no_box_within 1
shot job-list "The seed job titles"
click "$Z" "${Z_BUTTON9[@]}"
type_into "$Z" "${Z_EDIT4[@]}" "004"
type_into "$Z" "${Z_EDIT5[@]}" "服务员"
shot job-typed "A new job title typed"
click "$Z" "${Z_BUTTON12[@]}"
box "提示" job-added "Job title 004 服务员 added"
box "提示" no-staff-yet "The staff list is still empty"
shot job-list-added "Four job titles"

step "staff members with photos"
click "$Z" "${Z_BUTTON7[@]}"
box "提示" staff-maintenance-open "Staff maintenance opened"
box "提示" staff-list-empty "No staff members yet"

add_staff() { # add_staff NUMBER NAME SEX_INDEX JOB_INDEX PHOTO
    click "$Z" "${Z_BUTTON16[@]}"
    type_into "$Z" "${Z_EDIT6[@]}" "$1"
    type_into "$Z" "${Z_EDIT7[@]}" "$2"
    pick "$Z" "${Z_COMBO2[@]}" "$3"
    pick "$Z" "${Z_COMBO3[@]}" "$4"
    click "$Z" "${Z_BUTTON21[@]}"
    local dialog
    wait_box "选择一张Jpg图片，本程序目前只支持JPG格式的图片"
    dialog=$FOUND
    xdotool type --clearmodifiers --delay 20 "$5"
    sleep 0.3
    shot "photo-dialog-$1" "The photo of $2 chosen in the file dialog"
    key Return
    wait_gone "$dialog"
    no_box_within 1
    shot "staff-typed-$1" "Staff member $1 $2 with photo, before saving"
    click "$Z" "${Z_BUTTON19[@]}"
    box "提示" "staff-added-$1" "Staff member $1 $2 added"
    no_box_within 1
}
add_staff 101 "张三" 0 0 "$PHOTOS/zhang-san.jpg"
add_staff 102 "李四" 1 3 "$PHOTOS/li-si.jpg"
shot staff-list "Two staff members, both with photos"

step "two more staff members, for the ratings the manager follows up"
add_staff 103 "王五" 0 0 "$PHOTOS/wang-wu.jpg"
add_staff 104 "赵六" 1 3 "$PHOTOS/zhao-liu.jpg"
shot staff-list-4 "Four staff members: 103 收银员, 104 服务员"

step "a rating stored at the kiosk"
if [ -n "$INSTALLED" ]; then
    start_station
    KIOSK_AS_STATION=yes # the station's kiosk fills the screen
fi
rate 0 0 5 ""
shot kiosk-card "The kiosk: 收银员, staff member 101, score 5, the default comment"
click "$K" "${K_BUTTON1[@]}"
box "成功提交" rating-stored "The rating is stored"
wait_exit "$KIOSK_PID" Pemberlo
forget_kiosk

step "a second customer rates another staff member"
if [ -n "$INSTALLED" ]; then
    rate 3 0 4 "服务很周到，谢谢！"
    shot kiosk-card-2 "服务员, staff member 102, score 4, with a comment"
else
    # The kiosk with its on-screen keyboard: the comment spelled in pinyin.
    KIOSK_ARGUMENTS=(--keyboard)
    rate 3 0 4 ""
    KIOSK_ARGUMENTS=()
    click "$K" "${K_MEMO1[@]}"
    for i in $(seq 9); do press_keys 退格; done # the default comment, with its line break
    press_keys fuwuhenhao
    shot keyboard-pinyin "pemberlo --keyboard, 中: fuwuhenhao spelled, the candidates offered"
    click "$K" "${K_FIRST_CANDIDATE[@]}"
    press_keys ！ 中/英 大写 good
    shot keyboard-english "The first candidate taken, then 英: letters as typed"
    press_keys 退格 退格 退格 退格 中/英
    shot kiosk-card-2 "服务员, staff member 102, score 4, the comment 服务很好！ typed on the keyboard"
fi
click "$K" "${K_BUTTON1[@]}"
box "成功提交" rating-stored-2 "The second rating is stored"
wait_exit "$KIOSK_PID" Pemberlo
forget_kiosk

step "a repeat within 30 minutes refused"
rate 0 0 3 ""
click "$K" "${K_BUTTON1[@]}"
box "警告" repeat-refused "Staff member 101 again from this computer: refused"
wait_exit "$KIOSK_PID" Pemberlo
forget_kiosk
step "a low rating with a complaint"
rate 0 1 1 "排队很久没人理"
shot kiosk-low "收银员, staff member 103, score 1, a complaint: a case for the manager"
click "$K" "${K_BUTTON1[@]}"
box "成功提交" low-rating-stored "The low rating is stored"
wait_exit "$KIOSK_PID" Pemberlo
forget_kiosk

step "a test press: score 0 with the default comment"
rate 3 1 0 ""
shot kiosk-zero "服务员, staff member 104, score 0, the default comment left as it was"
click "$K" "${K_BUTTON1[@]}"
box "成功提交" zero-rating-stored "The score 0 is stored: a second case"
wait_exit "$KIOSK_PID" Pemberlo
forget_kiosk

if [ -n "$INSTALLED" ]; then
    step "the rating station back for the next customer, then stopped"
    start_kiosk
    check_chinese_boxes "$KIOSK_PID" Pemberlo
    shot station-back "The rating station brought the kiosk back for the next customer"
    forget_kiosk
    stop_station
fi

if [ -z "$INSTALLED" ]; then
    step "the kiosk as a rating station shows it"
    (cd "$WORK" && exec "$KIOSK/Pemberlo" --station >>"$LOGS/pemberlo.log" 2>&1) &
    KIOSK_PID=$!
    wait_main_window Pemberlo "$KIOSK_PID"
    K=$FOUND
    SHOT_WHOLE=1 shot station "pemberlo --station: the form fills the ${SCREEN%x*} screen, sharp, the rest in its colour"
    stop_pid "$KIOSK_PID"
    forget_kiosk
    (cd "$WORK" && exec "$KIOSK/Pemberlo" --station --keyboard >>"$LOGS/pemberlo.log" 2>&1) &
    KIOSK_PID=$!
    wait_main_window Pemberlo "$KIOSK_PID"
    K=$FOUND
    SHOT_WHOLE=1 shot station-keyboard "pemberlo --station --keyboard: the form and its keyboard fill the screen"
    stop_pid "$KIOSK_PID"
    forget_kiosk
fi

step "the statistics opened"
click "$Z" "${Z_BUTTON25[@]}"
box "提示信息" statistics-check "The database and its three tables are complete"
wait_window_of_program "$OFFICE/Report"
MAIN_WINDOWS+=("$FOUND")
REPORT_PID=$FOUND_PID
[ "$(tr '\0' '\n' <"/proc/$REPORT_PID/cmdline" | tail -n +2)" = "/sys" ] ||
    fail "Report was not started with the single argument /sys"
sleep 2 # charts and tables fill
no_box_within 1
shot statistics "Report, started by Zandrel with /sys"
R=$FOUND

# The Report's tabs and its print preview, from the keyboard: Ctrl+PgDn is the next tab.
xdotool mousemove --window "$R" 600 300
xdotool windowfocus --sync "$R" 2>/dev/null || true
step "the trend of the ratings"
key ctrl+Next ctrl+Next ctrl+Next
sleep 1
no_box_within 1
shot statistics-trend "评分趋势: the average score and the number of ratings per month"

step "the counters"
key ctrl+Next
sleep 1
no_box_within 1
shot statistics-counters "评分终端: each counter's ratings today and in the last 7 days, its last rating"

step "the print preview"
key ctrl+p
box "打印预览 - 员工评分统计" print-preview "The report on A4 pages in the print preview, in Chinese; Escape closes it" Escape

# The follow-up of the two low ratings, from the keyboard. The print preview took the focus:
# back on the window, it starts on its first control (the period); the counts of Tab below follow
# the window's order of controls, left to right and top to bottom.
xdotool windowfocus --sync "$R" 2>/dev/null || true
step "差评跟进: the cases of the low ratings"
key ctrl+Next
sleep 1
no_box_within 1
shot followup-cases "差评跟进: two cases 待处理, due in 15 working days; the score 0 with the default comment flagged"

step "a case opened"
tabs 12 # the job, five buttons, 附留言, the tabs, the three filters: the list of cases
sleep 1
no_box_within 1
shot case-opened "The first case: 王五 (103), score 1, the complaint, the photo; no history yet"

step "the case taken up and closed with a note"
tabs 3 # the flags, the history, the note
replace_text "已联系顾客了解情况：高峰时段只开了一个收银台"
tabs 1 # 开始处理
key space
sleep 1
no_box_within 1
# Taken up, the case keeps its place; the focus stands on the reason for setting aside.
tabs 2 shift # 办结, the note
replace_text "已向顾客致歉；高峰时段加开一个收银台，王五已知悉"
tabs 1 # 办结
key space
sleep 1
no_box_within 1
shot case-closed "The case 已办结: its history shows 待处理 → 处理中 → 已办结 with the notes, who and when"

step "a rating set aside with a reason"
tabs 4 shift # the note, the history, the flags: the list of cases
key Down # the second case: 赵六 (104), score 0, the default comment
sleep 1
tabs 6 # the flags, the history, the note, 开始处理, 办结: the reason
replace_text "误触或测试"
tabs 1 # 作废此评分
shot set-aside-reason "The second case, a test press: reason 误触或测试, before 作废此评分"
key space
sleep 1
no_box_within 1
# Set aside, the rating leaves the list; the focus leaves the tab, one control after the reason.
tabs 7 shift # the reason, the history, the flags, the list, the staff filter, 只看超期: the state
key Down Down Down Down # 已作废
sleep 1
tabs 3 # 只看超期, the staff filter: the list
sleep 1
no_box_within 1
shot set-aside-list "已作废: the rating of 104 with its reason, counted nowhere; its history keeps the mark"
if [ -z "$INSTALLED" ]; then
    # What the window shows is what the database holds: the cases as the daily list writes them.
    (cd "$WORK" && QT_QPA_PLATFORM= DISPLAY= "$OFFICE/Report" --cases "$WORK/cases.csv" \
        >>"$LOGS/report-cases.log" 2>&1) || fail "Report --cases failed"
    tr -d '\r' <"$WORK/cases.csv" | # CSV lines end in CR LF
        grep -q '^103,王五,.*,已办结,.*,已向顾客致歉；高峰时段加开一个收银台，王五已知悉$' ||
        fail "the case of 103 is not closed with its note in Report --cases"
    (cd "$WORK" && QT_QPA_PLATFORM= DISPLAY= "$OFFICE/Report" --cases "$WORK/set-aside.csv" \
        --state setaside >>"$LOGS/report-cases.log" 2>&1) || fail "Report --cases --state setaside failed"
    tr -d '\r' <"$WORK/set-aside.csv" | grep -q '^104,赵六,.*,已作废,.*,误触或测试$' ||
        fail "the rating of 104 is not set aside with its reason in Report --cases"
fi

echo
echo "tour: every step went as it should. Screenshots in $OUT:"
printf '  %s\n' "${SHOTS[@]#"$ROOT"/}"
