#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is a
# GNOME Keyring daemon with an unlocked login keyring, for tests of the real
# credential store. The keyring lives in $XDG_DATA_HOME/keyrings, so a second
# session over the same data folder (same password) finds what the first
# stored; without XDG_DATA_HOME a scratch folder is used and removed.
#
#   tests/support/keyring-session.sh COMMAND [ARGS...]
#
# The daemon needs a non-empty password on its standard input: an empty one
# leaves it without a login collection.
set -eu

if [ "${QM_KEYRING_SESSION:-}" != 1 ]; then
  QM_KEYRING_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

scratch=""
if [ -z "${XDG_DATA_HOME:-}" ]; then
  scratch=$(mktemp -d)
  XDG_DATA_HOME="$scratch"
  export XDG_DATA_HOME
fi

printf '%s' "quillmar-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon may answer before it owns the Secret Service's name; a test
# asking meanwhile would have the bus start a second daemon over the
# user's own keyrings, which then wants a prompt. Wait for the name (at
# most 10 s) before running the command.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
  tries=$((tries + 1))
  [ "$tries" -ge 100 ] && break
  sleep 0.1
done
export QM_TEST_KEYRING=1

status=0
"$@" || status=$?
[ -n "$scratch" ] && rm -rf "$scratch"
exit "$status"
