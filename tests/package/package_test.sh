#!/usr/bin/env bash
# The Debian package, installed for real and removed again: built from this
# build folder by scripts/package, checked by lintian (no errors; warnings
# shown) and appstreamcli, installed with apt-get (which brings what it
# depends on), then the installed programs run from /usr/bin on the demo
# installation: zandrel-cli demo and tree, and zandrel under a virtual
# display until its window shows and its player runs, as an unprivileged
# user (nothing on the terminal) and as root (only the sandbox notice).
#
# usage: package_test.sh SOURCE_DIR BUILD_DIR
# Needs root (apt-get); exits 77 (skipped) otherwise, or when zandrel is
# installed already (the test would replace it and then remove it).
set -euo pipefail
source_dir=$1 build_dir=$2
run_viewer="$source_dir/tests/support/run_viewer.sh"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing the package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' zandrel 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: zandrel is installed on this machine; the test would replace and remove it"
  exit 77
fi

SECONDS=0
work=$(mktemp -d /tmp/zandrel-package-test.XXXXXX)
chmod 755 "$work" # apt reads the package as its own user
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 zandrel >/dev/null \
      || echo "could not remove the zandrel package again"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
status=0
check() { # MESSAGE: marks the test failed
  echo "FAILED: $1"
  status=1
}

deb=$("$source_dir/scripts/package" --build-dir "$build_dir" --output "$work/deb" | tail -1)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB (built in ${SECONDS} s)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# Lintian: an error fails the test; its warnings are shown.
if ! lintian --fail-on error --display-level ">=warning" "$deb" >"$work/lintian" 2>&1; then
  check "lintian reports errors"
fi
grep -v "running with root privileges" "$work/lintian" | sed 's/^/lintian: /' || true

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt" 2>&1 \
  || { cat "$work/apt"; echo "FAILED: apt-get install"; exit 1; }
installed=1

for file in /usr/bin/zandrel /usr/bin/zandrel-cli /usr/bin/zandrel-playsound /usr/share/zandrel/ruffle/ruffle.js \
            /usr/share/applications/org.zandrel.Zandrel.desktop /usr/share/icons/hicolor/scalable/apps/zandrel.svg \
            /usr/share/man/man1/zandrel.1.gz /usr/share/man/man1/zandrel-cli.1.gz /usr/share/man/man1/zandrel-playsound.1.gz \
            /usr/share/doc/zandrel/copyright /usr/share/doc/zandrel/changelog.gz; do
  [ -f "$file" ] || check "the package installs no $file"
done
appstreamcli validate --no-net /usr/share/metainfo/org.zandrel.Zandrel.metainfo.xml >"$work/appstream" 2>&1 \
  || { cat "$work/appstream"; check "appstreamcli validate"; }

# The command-line tool from /usr/bin.
/usr/bin/zandrel-cli demo "$work/demo" >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; check "zandrel-cli demo"; }
/usr/bin/zandrel-cli --install-dir "$work/demo" tree >"$work/tree" 2>&1 || { cat "$work/tree"; check "zandrel-cli tree"; }
grep -q "人民币" "$work/tree" || { head "$work/tree"; check "zandrel-cli tree shows no 人民币"; }

# The viewer from /usr/bin. The unprivileged user has a copy of the demo
# and a home of its own, as a user's session would.
cp -r "$work/demo" "$work/user-demo"
mkdir -p "$work/user-home/runtime" "$work/root-home/runtime"
chmod 700 "$work/user-home/runtime" "$work/root-home/runtime"
chown -R 65534:65534 "$work/user-demo" "$work/user-home"
session() { # HOME: the environment of a user's session with that home
  echo env -u QTWEBENGINE_DISABLE_SANDBOX -u QT_LOGGING_RULES -u QTWEBENGINE_CHROMIUM_FLAGS -u QT_QPA_PLATFORM \
    HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/runtime"
}
viewer_runs() { # EXPECTED OUTPUT COMMAND...
  local expected=$1 output=$2
  shift 2
  if ! xvfb-run -a -s "-screen 0 1280x1024x24 -ac" "$run_viewer" "$output" "$@"; then
    cat "$output"
    check "$* did not show its window and end normally"
  elif [ "$(cat "$output")" != "$expected" ]; then
    echo "$* printed:"
    cat "$output"
    check "expected ${expected:-nothing} on the terminal"
  fi
}
viewer_runs "" "$work/user-run" \
  $(session "$work/user-home") setpriv --reuid=65534 --regid=65534 --clear-groups \
  /usr/bin/zandrel --install-dir "$work/user-demo"
viewer_runs "zandrel: running as root, so the movie player's sandbox is turned off" "$work/root-run" \
  $(session "$work/root-home") /usr/bin/zandrel --install-dir "$work/demo"

echo "package test took ${SECONDS} s"
exit $status
