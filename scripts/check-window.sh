#!/usr/bin/env bash
# Starts the console given as $1 on the current X display, waits up to 120 s for its main window
# to carry its title and its icon, and checks both; the console is stopped afterwards. Only the
# windows of the console started here are looked at (by their _NET_WM_PID), and a window that
# shows its title before its icon is given the same time to get the icon, as a busy machine may
# take a moment between the two.
set -euo pipefail
console=$1
home=$(mktemp -d)
HOME=$home "$console" --car-interval 0 &
pid=$!
stop() {
    local status=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    exit "$status"
}
trap stop EXIT

title=车牌识别停车场调试程序
limit=120
window=
icon=
SECONDS=0
while [ "$SECONDS" -lt "$limit" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "window: $console ended before its window showed" >&2; exit 1; }
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
        properties=$(xprop -id "$id" _NET_WM_PID _NET_WM_NAME 2>/dev/null) || continue
        if [[ "$properties" == *"_NET_WM_PID(CARDINAL) = $pid"* && "$properties" == *"$title"* ]]; then
            window=$id
            # xprop draws each size of the icon it finds, under a line "Icon (W x H):".
            icon=$(xprop -id "$window" _NET_WM_ICON 2>&1) || true
            [[ "$icon" == *"Icon ("*" x "*"):"* ]] && break 2
        fi
    done
    sleep 0.5
done
[ -n "$window" ] || { echo "window: no window of $console titled $title within $limit s" >&2; exit 1; }
[[ "$icon" == *"Icon ("*" x "*"):"* ]] || { echo "window: no icon within $limit s: $icon" >&2; exit 1; }
echo "window: $title with an icon"
