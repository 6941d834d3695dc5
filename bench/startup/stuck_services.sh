#!/bin/sh
# Start-up and a sidebar click of the application on the real machine
# (VESK_MACHINE=system) against mock system services on a private bus: once
# with every service answering, then with each one stopped (SIGSTOP) in turn.
# Run on demand, never as a test:
#   bench/startup/stuck_services.sh BUILD_DIR [RUNS]
# Needs dbus-daemon and python3-dbusmock.
set -eu
build=${1:?usage: stuck_services.sh BUILD_DIR [RUNS]}
runs=${2:-3}
bench=$build/bench/startup/vesk-startup-bench
app=$build/apps/settings/vesk-settings
floor=$build/bench/startup/vesk-startup-floor
action=$build/platform/vesk_ui/launch/vesk-action
for tool in "$bench" "$app" "$floor" "$action"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/address" &
pids="$pids $!"
while [ ! -s "$work/address" ]; do sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS

# name:template, one mock process each.
services="org.freedesktop.NetworkManager:networkmanager org.bluez:bluez5 org.freedesktop.UPower:upower
net.hadess.PowerProfiles:power_profiles_daemon org.freedesktop.timedate1:timedated"
for entry in $services; do
    name=${entry%%:*}
    template=${entry#*:}
    /usr/bin/python3 -m dbusmock --system --template "$template" >"$work/$template.log" 2>&1 &
    pid=$!
    pids="$pids $pid"
    echo "$pid" >"$work/$template.pid"
    until dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q "boolean true"; do
        kill -0 "$pid" 2>/dev/null || { echo "the $template mock did not start:" >&2; cat "$work/$template.log" >&2; exit 1; }
        sleep 0.05
    done
done
/usr/bin/python3 - <<'PY' || true
import dbus, os
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
bus.get_object("org.bluez", "/").AddAdapter("hci0", "vesk", dbus_interface="org.bluez.Mock")
PY

measure() {
    echo "== $1"
    "$bench" --app "$app" --floor "$floor" --action "$action" --runs "$runs" --machine system \
        | grep -E "^(map_ms|click first|click settled)"
}

measure "every service answering"
for entry in $services; do
    template=${entry#*:}
    pid=$(cat "$work/$template.pid")
    kill -STOP "$pid"
    measure "$template stopped"
    kill -CONT "$pid"
done
