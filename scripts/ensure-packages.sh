#!/bin/sh
# Installs the Debian packages named as arguments that are not installed yet.
set -eu
missing=""
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" != 0 ]; then
  echo "not root: install these packages first:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A freshly booted machine may be running apt itself: wait for its locks (up to 10 minutes)
# rather than fail at once, and try the update again while another one holds the lists.
lock="-o DPkg::Lock::Timeout=600"
tries=0
# shellcheck disable=SC2086
until apt-get $lock update -q; do
  tries=$((tries + 1))
  [ "$tries" -lt 20 ] || exit 1
  echo "apt-get update failed; trying again in 30 s (another apt may hold its lock)" >&2
  sleep 30
done
# shellcheck disable=SC2086
apt-get $lock install -y -q --no-install-recommends $missing
