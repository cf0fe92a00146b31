#!/bin/sh
# Unpacks Debian's prometheus, prometheus-alertmanager and prometheus-node-exporter into the
# folder $1 (made when missing) without installing them: no service of theirs is started or
# enabled, and nothing is listening once the tests end. The tests start copies of their own.
# A folder that already holds the versions apt offers is kept as it is.
set -eu
root=$1
packages="prometheus prometheus-alertmanager prometheus-node-exporter"
candidates() {
  for package in $packages; do
    printf '%s=%s\n' "$package" "$(apt-cache policy "$package" | sed -n 's/^ *Candidate: //p')"
  done
}
wanted=$(candidates)
# No candidate for one of them: the lists are missing or old, as on a new machine.
if echo "$wanted" | grep -qE '=$|=\(none\)$'; then
  apt-get -o DPkg::Lock::Timeout=600 update -q
  wanted=$(candidates)
fi
if [ -f "$root/versions" ] && [ "$(cat "$root/versions")" = "$wanted" ] &&
  [ -x "$root/usr/bin/promtool" ]; then
  exit 0
fi
echo "unpacking:$(echo "$wanted" | tr '\n' ' ')into $root"
work=$(mktemp -d)
chmod 755 "$work"  # apt fetches as its own user
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
(cd "$work" && apt-get download -q $(echo "$wanted"))
rm -rf "$root.new"
mkdir -p "$root.new"
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$root.new"
done
echo "$wanted" >"$root.new/versions"
rm -rf "$root"
mv "$root.new" "$root"
