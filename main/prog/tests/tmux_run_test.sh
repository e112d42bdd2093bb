#!/usr/bin/env bash
# scripts/run in a real terminal (tmux, 80x25): a fresh data folder, the
# splash, the main menu, and the quit item; prog must end with exit code 0.
# The print system is a socket nothing listens on, whatever the machine has,
# so start-up shows the print library's alert first.
set -euo pipefail
SRC="$1"
BUILD_REL="$(realpath --relative-to="$SRC" "$2")"
TMP="$(mktemp -d /tmp/tvx-tmux-XXXXXX)"
SOCKET="tvx-run-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8

tmux -L "$SOCKET" -f /dev/null new-session -d -s run -x 80 -y 25 \
  "cd '$SRC' && TERM=xterm-256color CUPS_SERVER='$TMP/cups.sock' TVX_DATA='$TMP/dane' TVX_BUILD_DIR='$BUILD_REL' scripts/run; echo \$? > '$TMP/rc'; sleep 30"

screen() { tmux -L "$SOCKET" capture-pane -p -t run; }
wait_for() {
  for _ in $(seq 1 600); do
    if screen | grep -qF "$1"; then return 0; fi
    if [ -s "$TMP/rc" ]; then break; fi
    sleep 0.1
  done
  echo "not on the screen: $1" >&2
  screen >&2
  return 1
}

wait_for "libwinprint.dll"
screen | grep -qF "[ OK ]"
tmux -L "$SOCKET" send-keys -t run Enter
wait_for "K S I"
tmux -L "$SOCKET" send-keys -t run Enter
wait_for "Zakończenie pracy programu"
screen | grep -qF "Rok ewidencyjny:"
# tmux's Home and End (ESC [ 1 ~, ESC [ 4 ~), which this TERM's description
# does not list, and keys the program has no code for: none of them may
# reach the menu as Esc and characters (a "1" would start the editor job).
tmux -L "$SOCKET" send-keys -t run -l "$(printf '\033[1~\033[4~\033[3;5~\033[1;3H\0331\033[200~\033[1~')"
sleep 0.5
if [ -s "$TMP/rc" ] || [ -e "$TMP/dane/zadanie1.mem" ] || ! screen | grep -qF "Zakończenie pracy programu"; then
  echo "keys of the terminal left the main menu" >&2
  screen >&2
  exit 1
fi
tmux -L "$SOCKET" send-keys -t run Z
for _ in $(seq 1 100); do [ -s "$TMP/rc" ] && break; sleep 0.1; done
rc="$(cat "$TMP/rc" 2>/dev/null || echo none)"
if [ "$rc" != "0" ]; then
  echo "prog ended with: $rc" >&2
  screen >&2
  exit 1
fi
test -f "$TMP/dane/oper.dbf"
test ! -e "$TMP/dane/start"
echo "tmux run: main menu reached and left, exit code 0"
