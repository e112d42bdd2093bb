#!/bin/sh
# Runs the keyring tests of the test program $1 on a session bus of their
# own, with a keyring daemon unlocked for them, in a home folder of their
# own: the user's real keyring is never touched.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/tvx-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export TVX_TEST_KEYRING=1
dbus-run-session -- sh -c '
  printf "tvx-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$1" --gtest_filter="Keyring.*"
' sh "$1"
