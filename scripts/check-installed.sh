#!/usr/bin/env bash
# Checks the installed packages (./run.sh package, then apt-get install ./build-package/*.deb) the
# way a business uses them, as root, on a machine that holds no real ratings (CI runs it):
#   - two ordinary users in the group staff-rating: the manager and the counter;
#   - the installed programs (from /usr/bin, never a build tree) run as those users on a virtual
#     display (scripts/tour.sh installed): the manager runs Zandrel, creates and initialises the
#     database on the computer's embedded store and adds job titles and staff members, and
#     follows up the low ratings in the Report; the
#     manager's Setup.ini is copied to /etc/staff-rating/Setup.ini as the README says; the counter
#     runs the rating station, and the kiosk stores ratings and comes back after each;
#   - then: the ratings are in /var/lib/staff-rating/score.db, the store's folder and files
#     belong to the group and are group read-write and closed to other users, the counter has no
#     store of its own, and the boxes were Chinese (checked during the road);
#   - the monthly notice's systemd user timer is installed, valid and not enabled, and its
#     service's commands, run as the manager as systemd would run them (no display), make last
#     month's notice from the shared store.
# It refuses to touch a store or settings it did not make; it removes its users, store and
# settings when it ends. Screenshots of each step are left in tour/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

readonly MANAGER=rating-manager
readonly COUNTER=rating-counter
readonly GROUP=staff-rating
readonly STORE_DIR=/var/lib/staff-rating
readonly STORE=$STORE_DIR/score.db
readonly COMPUTER_SETTINGS=/etc/staff-rating/Setup.ini
# Says that the store, the computer's Setup.ini and the two users are this check's own, also when
# an earlier run was cut short before it cleaned up.
readonly MARK=$STORE_DIR/.made-by-check-installed

fail() {
    echo "check-installed: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "runs as root"
for program in zandrel pemberlo pemberlo-station staff-rating-report; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
done
getent group "$GROUP" >/dev/null || fail "the packages did not create the group $GROUP"

install_missing_packages sqlite3 poppler-utils

# ---------------------------------------------------------------------------------------------
# A clean start, touching nothing that is not the check's own.

remove_own_leftovers() {
    rm -f "$STORE" "$STORE"-* "$COMPUTER_SETTINGS"
    local user
    for user in "$MANAGER" "$COUNTER"; do
        if id "$user" >/dev/null 2>&1; then
            userdel --remove "$user" 2>/dev/null || true
        fi
    done
    rm -f "$MARK"
}

if [ -e "$MARK" ]; then
    remove_own_leftovers
fi
for thing in "$STORE" "$COMPUTER_SETTINGS"; do
    [ ! -e "$thing" ] || fail "$thing exists and is not this check's: it runs only where there is no store"
done
for user in "$MANAGER" "$COUNTER"; do
    ! id "$user" >/dev/null 2>&1 || fail "the user $user exists and is not this check's"
done

touch "$MARK"
trap remove_own_leftovers EXIT
for user in "$MANAGER" "$COUNTER"; do
    useradd --create-home --shell /bin/bash --groups "$GROUP" "$user"
done

# ---------------------------------------------------------------------------------------------
# The road, with the installed programs.

scripts/tour.sh installed "$MANAGER" "$COUNTER"

# ---------------------------------------------------------------------------------------------
# What it left.

echo "check-installed: the store and the settings"

# group_shared FILE GROUP: the file belongs to GROUP, the group may read and write it, other users
# may do nothing with it.
group_shared() {
    local file=$1 expected_group=$2 mode
    [ "$(stat -c %G "$file")" = "$expected_group" ] ||
        fail "$file belongs to the group $(stat -c %G "$file"), not $expected_group"
    mode=$((8#$(stat -c %a "$file")))
    (((mode & 8#060) == 8#060)) || fail "$file ($(stat -c %A "$file")) is not group read-write"
    (((mode & 8#007) == 0)) || fail "$file ($(stat -c %A "$file")) is open to other users"
}

[ "$(stat -c '%U:%G %a' "$STORE_DIR")" = "root:$GROUP 2770" ] ||
    fail "$STORE_DIR is $(stat -c '%U:%G %a' "$STORE_DIR"), not root:$GROUP 2770"
[ -f "$STORE" ] || fail "there is no store $STORE"
for file in "$STORE" "$STORE"-*; do
    [ -e "$file" ] || continue
    group_shared "$file" "$GROUP"
    echo "  $(stat -c '%A %U:%G' "$file") $file"
done

# The settings the manager saved are private to the manager; the computer's are the group's.
manager_settings=$(getent passwd "$MANAGER" | cut -d: -f6)/.config/staff-rating/Setup.ini
[ "$(stat -c %a "$manager_settings")" = 600 ] ||
    fail "$manager_settings has mode $(stat -c %a "$manager_settings"), not 600"
[ "$(stat -c %a "$(dirname "$manager_settings")")" = 700 ] ||
    fail "$(dirname "$manager_settings") has mode $(stat -c %a "$(dirname "$manager_settings")"), not 700"
[ "$(stat -c '%U:%G %a' "$COMPUTER_SETTINGS")" = "root:$GROUP 640" ] ||
    fail "$COMPUTER_SETTINGS is $(stat -c '%U:%G %a' "$COMPUTER_SETTINGS")"

# The counter rated into the manager's store, not into a store of its own.
counter_home=$(getent passwd "$COUNTER" | cut -d: -f6)
[ ! -e "$counter_home/.local/share/StaffRating" ] ||
    fail "the counter has a store of its own in $counter_home/.local/share/StaffRating"

# Read as the manager (a member of the group, with the group's umask for any side file SQLite
# makes), after the modes above were read as the programs left them.
ratings=$(runuser -u "$MANAGER" -- sh -c "cd / && umask 007 && sqlite3 -batch '$STORE' \
    \"select sWkNum, cast(iWkScore as integer), replace(sMemo, char(13, 10), '<CR LF>')
     from Scores order by sWkNum\"" </dev/null)
# The first and the fourth customer kept the kiosk's comment as it fills the box, a line and its
# line break. The fourth rating, set aside in the Report, stays in Scores.
expected=$'101|5|该同志是个好同志<CR LF>\n102|4|服务很周到，谢谢！\n103|1|排队很久没人理\n104|0|该同志是个好同志<CR LF>'
[ "$ratings" = "$expected" ] ||
    fail "the store holds the ratings
$ratings
not
$expected"
echo "  the ratings of the counter's kiosk, in the store the manager made:"
sed 's/^/    /' <<<"$ratings"

# ---------------------------------------------------------------------------------------------
# The monthly notice's timer.

echo "check-installed: the monthly notice's timer"
readonly UNITS=/usr/lib/systemd/user
for unit in staff-rating-notice.service staff-rating-notice.timer; do
    [ -f "$UNITS/$unit" ] || fail "$UNITS/$unit is not installed"
    ! ls /etc/systemd/user/*.wants/"$unit" >/dev/null 2>&1 || fail "$unit is enabled by the package"
done
verify_runtime=$(mktemp -d)
XDG_RUNTIME_DIR=$verify_runtime systemd-analyze verify --user --man=no \
    "$UNITS/staff-rating-notice.timer" "$UNITS/staff-rating-notice.service" ||
    fail "systemd-analyze does not accept the notice's units"
rm -rf "$verify_runtime"

# unit_command KEY HOME: the command of the service's line KEY=, as systemd expands it for a user
# whose home is HOME.
unit_command() {
    local line
    line=$(sed -n "s/^$1=//p" "$UNITS/staff-rating-notice.service")
    line=${line//%h/$2}
    line=${line//%%/%}
    printf '%s' "${line//\$\$/\$}"
}
manager_home=$(getent passwd "$MANAGER" | cut -d: -f6)
runuser -u "$MANAGER" -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
    sh -c "cd && $(unit_command ExecStartPre "$manager_home") && $(unit_command ExecStart "$manager_home")" \
    </dev/null || fail "the notice's service failed"
last_month=$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m)
notice=$manager_home/staff-rating-notices/notice-$last_month.pdf
[ -f "$notice" ] || fail "the notice's service made no $notice"
notice_text=$(pdftotext -enc UTF-8 "$notice" -)
month_title="$(date -d "$last_month-01" +%Y)年$(date -d "$last_month-01" +%-m)月"
for expected in 服务评价公示 "$month_title" 收银员 张三 李四; do
    grep -qF "$expected" <<<"$notice_text" || fail "$notice does not say \"$expected\""
done
echo "  $notice: last month's notice, made as the timer makes it"

echo "check-installed: the installed programs ran as two users on one shared store; all checks passed"
