#!/bin/sh
# A stand-in for the kiosk in the station launcher's tests. Each start takes the next step of
# FOLDER/plan (one step a line; the last step is repeated once the plan runs out), writes its
# process id and start time (seconds since the epoch) as one line to FOLDER/starts, and does the
# step:
#   exit CODE SECONDS   runs SECONDS, then exits with CODE
#   hang                runs until it is ended
#   ignore-term         runs until it is ended, and ignores SIGTERM
#
#   standin.sh FOLDER
set -eu
folder=$1
count=$(($(cat "$folder/starts" 2>/dev/null | wc -l) + 1))
steps=$(wc -l <"$folder/plan")
[ "$count" -le "$steps" ] || count=$steps
set -- $(sed -n "${count}p" "$folder/plan")
# Before the start is written: a test that sees the start may send SIGTERM at once.
[ "$1" = ignore-term ] && trap '' TERM
echo "$$ $(date +%s.%N)" >>"$folder/starts"
case $1 in
exit)
    sleep "$3"
    exit "$2"
    ;;
hang)
    exec sleep 3600
    ;;
ignore-term)
    while :; do sleep 1; done
    ;;
esac
echo "standin.sh: unknown step: $*" >&2
exit 99
