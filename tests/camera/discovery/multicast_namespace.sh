#!/bin/sh
# Multicast discovery inside a network namespace of its own, run as `unshare -rn sh THIS`:
# loopback up and able to multicast, a route for the multicast addresses on it, the test
# responder listening on 239.255.255.250:3702, and lanectl's multicast Probe. Nothing leaves the
# namespace. Prints lanectl's output and "lanectl exit N"; exits non-zero when the responder did
# not start or did not end cleanly.
# Usage: multicast_namespace.sh RESPONDER LANECTL PASSWORD_FILE
set -eu
responder=$1 lanectl=$2 password=$3
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/ready"
python3 "$responder" --multicast --clock-offset 3600 >"$work/ready" &
pid=$!
exec 3<"$work/ready"
read -r udp <&3 && read -r http <&3 || { echo "responder did not start"; exit 3; }
status=0
"$lanectl" discover --seconds 1.5 --user admin --password-file "$password" --json || status=$?
echo "lanectl exit $status"
kill -TERM "$pid"
wait "$pid" || { echo "responder ended with status $?"; exit 4; }
