#!/usr/bin/env bash
# Consumer test: the library used the way an integrator uses it, from an
# existing build folder (no build of the project of its own).
#   1. `cmake --install` into a temporary prefix; the host in host/ is built
#      against it with find_package and with pkg-config, and run.
#   2. The Debian packages are made (cpack), checked with lintian and unpacked
#      with `dpkg-deb -x` into a temporary root; the same host is built
#      against that root and run there, also with the platform package's
#      /etc/zlog.conf in place of the machine's.
# The packages stay in BUILD/packages. Usage: tests/package/run.sh BUILD
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

vendor="HALTCV OPTICS" # vendor name of the 1000base-lx-sfp profile
passed=0
failed=0
started=$SECONDS

pass() {
  echo "ok    $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL  $1"
  failed=$((failed + 1))
}
# check NAME COMMAND...: the command's success is the check's.
check() {
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then pass "$name"; else
    fail "$name"
    sed 's/^/      /' "$work/out"
  fi
}

# run_host NAME PROGRAM [ENV...]: the host prints the vendor name and nothing
# else on standard output.
run_host() {
  local name=$1 program=$2
  shift 2
  local got
  if got=$(env "$@" "$program" 2>"$work/host.err") && [ "$got" = "$vendor" ]; then
    pass "$name"
  else
    fail "$name: printed '$got'"
    sed 's/^/      /' "$work/host.err"
  fi
}

# build_with_cmake PREFIX OUT: the host's CMakeLists.txt, as a host writes it.
# --as-needed, as some distributions link by default, proves the link order.
build_with_cmake() {
  cmake -S "$here/host" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$1" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed &&
    cmake --build "$2"
}

# build_with_pkg_config PKGCONFIG_DIR OUT
build_with_pkg_config() {
  # shellcheck disable=SC2046  # pkg-config's flags are meant to split
  PKG_CONFIG_PATH="$1" g++ -std=c++17 -Wl,--as-needed "$here/host/host.cpp" -o "$2" \
    $(PKG_CONFIG_PATH="$1" pkg-config --cflags --libs hal_tcv_ll haltcv-platform haltcv-sim)
}

multiarch=$(gcc -print-multiarch)
# in_multiarch_folder LIBDIR
in_multiarch_folder() {
  [ -e "$1/libhal_tcv_ll.so.1" ] && return 0
  echo "no libraries in $1: a build folder configured before the multiarch"
  echo "default keeps its CMAKE_INSTALL_LIBDIR; reconfigure it with"
  echo "  cmake --preset default -U CMAKE_INSTALL_LIBDIR"
  return 1
}

echo "== consumer test: installed prefix"
prefix="$work/prefix"
check "cmake --install into a temporary prefix" cmake --install "$build" --prefix "$prefix"
libdir="$prefix/lib/$multiarch"
check "installed libraries in the multiarch folder" in_multiarch_folder "$libdir"

check "find_package host builds" build_with_cmake "$prefix" "$work/host-cmake"
run_host "find_package host prints the vendor name" "$work/host-cmake/host"
check "pkg-config host builds" build_with_pkg_config "$libdir/pkgconfig" "$work/host-pc"
run_host "pkg-config host prints the vendor name" "$work/host-pc" LD_LIBRARY_PATH="$libdir"

# The library alone leaves its imports to the dynamic linker.
needs_no_platform() {
  ! readelf -d "$libdir/libhal_tcv_ll.so.1" | grep -E 'NEEDED.*(haltcv|zlog)'
}
check "libhal_tcv_ll.so.1 needs no platform library" needs_no_platform

# The installed simulator looks for its data in the prefix, never in the
# source tree it was built from.
data_dirs_of_install() {
  local said
  said=$("$prefix/bin/haltcv" dump --profile no-such-module 2>&1 >/dev/null) && return 1
  echo "$said"
  [[ $said == *"$prefix/share/haltcv/profiles"* && $said != *"$source_dir"* ]]
}
check "installed simulator searches the prefix only" data_dirs_of_install

# The tool's manual page (made from its --help) and its bash completion.
man_page_in() {
  local page="$1/share/man/man1/haltcv.1.gz"
  [ -f "$page" ] || { echo "no $page"; return 1; }
  zcat "$page" | grep -q '^\.TH HALTCV "1"' || { echo "$page: no .TH line"; return 1; }
  zcat "$page" | grep -q 'Exit status' || { echo "$page: no exit statuses"; return 1; }
}
# completes_with COMPLETION TOOL [ENV...]: bash, with the completion sourced,
# completes "haltcv sh" to "show" by asking the tool.
completes_with() {
  local completion=$1 tool=$2 said
  shift 2
  [ -f "$completion" ] || { echo "no $completion"; return 1; }
  said=$(env "$@" bash -c 'source "$1"; COMP_WORDS=("$2" sh); COMP_CWORD=1; _haltcv
    echo "${COMPREPLY[*]}"' bash "$completion" "$tool")
  [ "$said" = show ] || { echo "completed 'haltcv sh' to '$said'"; return 1; }
}
check "manual page haltcv(1) installed" man_page_in "$prefix"
check "bash completion installed and completes" completes_with \
  "$prefix/share/bash-completion/completions/haltcv" "$prefix/bin/haltcv"

echo "== consumer test: Debian packages"
packages="$build/packages"
rm -rf "$packages"
debs_made() {
  (cd "$build" && cpack -G DEB -B "$packages") && ls "$packages"/*.deb
}
check "cpack makes the Debian packages" debs_made
debs=("$packages"/*.deb)
for deb in "${debs[@]}"; do
  echo "      $(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files"
done

# Warnings and notes are shown; an error fails.
if lintian --fail-on error "${debs[@]}" >"$work/lintian" 2>&1; then
  pass "lintian reports no error"
else
  fail "lintian reports no error"
fi
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/      /'
has_manual_page() {
  ! grep -E 'no-manual-page .*usr/bin/haltcv\]?$' "$work/lintian"
}
check "lintian finds haltcv's manual page" has_manual_page

root="$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
only_usr_and_etc() {
  local outside
  outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr ! -name etc)
  [ -z "$outside" ] && [ ! -e "$root/usr/local" ] || { echo "outside /usr: $outside"; return 1; }
}
check "packages install under /usr (and /etc)" only_usr_and_etc
check "default zlog configuration is /etc/zlog.conf" \
  cmp "$root/etc/zlog.conf" "$source_dir/platform/zlog/etc/zlog.conf"

root_libdir="$root/usr/lib/$multiarch"
check "packaged libraries in the multiarch folder" in_multiarch_folder "$root_libdir"
check "package haltcv holds the manual page" man_page_in "$root/usr"
check "package haltcv holds the bash completion" completes_with \
  "$root/usr/share/bash-completion/completions/haltcv" "$root/usr/bin/haltcv" \
  LD_LIBRARY_PATH="$root_libdir"
check "find_package host builds against the unpacked packages" \
  build_with_cmake "$root/usr" "$work/root-host-cmake"
run_host "find_package host runs on the unpacked packages" "$work/root-host-cmake/host"
check "pkg-config host builds against the unpacked packages" \
  build_with_pkg_config "$root_libdir/pkgconfig" "$work/root-host-pc"
run_host "pkg-config host runs on the unpacked packages" "$work/root-host-pc" \
  LD_LIBRARY_PATH="$root_libdir"

# A host that never set zlog up: with the package's /etc/zlog.conf (laid over
# the machine's /etc in a mount namespace of its own) nothing is said about
# logging. Needs root and mount namespaces; said so when they are missing.
quiet_with_default_conf() {
  unshare --mount sh -c 'mount --make-rprivate / &&
    mount -t overlay overlay -o lowerdir="$1/etc":/etc /etc && exec "$2"' \
    sh "$root" "$work/root-host-cmake/host" >"$work/quiet.out" 2>"$work/quiet.err" || return 1
  cat "$work/quiet.err"
  [ "$(cat "$work/quiet.out")" = "$vendor" ] && [ ! -s "$work/quiet.err" ]
}
if unshare --mount true 2>/dev/null; then
  check "host without zlog set-up is quiet with the package's /etc/zlog.conf" quiet_with_default_conf
else
  echo "skip  host without zlog set-up (no mount namespace here)"
fi

echo "package: $((SECONDS - started)) s"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
