#!/bin/sh
# Runs a command on a private session bus with a fresh keyring daemon whose
# login keyring is created and unlocked from stdin. HOME is a throwaway
# folder, so the user's own keyring is never touched. (An empty password makes
# the daemon ask a prompter for one, which has no display here, so the
# throwaway keyring gets a fixed throwaway password instead.)
set -e
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch"
export XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c 'printf "tavrin-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@"
