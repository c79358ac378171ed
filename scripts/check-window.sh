#!/usr/bin/env bash
# Starts the console given as $1 on the current X display, waits up to 60 s for its main window,
# and checks the window's title and that it has an icon; the console is stopped afterwards.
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
window=
for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || { echo "window: $console ended before its window showed" >&2; exit 1; }
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
        if xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -q "$title"; then
            window=$id
            break 2
        fi
    done
    sleep 0.5
done
[ -n "$window" ] || { echo "window: no window titled $title within 60 s" >&2; exit 1; }
# xprop draws each size of the icon it finds, under a line "Icon (W x H):".
icon=$(xprop -id "$window" _NET_WM_ICON)
[[ "$icon" == *"Icon ("*" x "*"):"* ]] || { echo "window: no icon: $icon" >&2; exit 1; }
echo "window: $title with an icon"
