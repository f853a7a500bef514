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

# build_with_cmake PREFIX OUT [SOURCE [CMAKE ARGS...]]: the host's
# CMakeLists.txt (or SOURCE's), as a host writes it. --as-needed, as some
# distributions link by default, proves the link order.
build_with_cmake() {
  local prefix=$1 out=$2 source=${3:-$here/host}
  shift 2
  [ $# -gt 0 ] && shift
  cmake -S "$source" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed "$@" &&
    cmake --build "$out"
}

# build_with_pkg_config PKGCONFIG_DIR OUT [SYSROOT [SOURCE [PACKAGES...]]]: an
# unpacked package root is the sysroot of its pkg-config files, which name /usr.
build_with_pkg_config() {
  local dir=$1 out=$2 sysroot=${3:-} source=${4:-$here/host/host.cpp}
  shift 2
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] || set -- hal_tcv_ll haltcv-platform haltcv-sim
  local flags pc_env=(PKG_CONFIG_PATH="$dir")
  # Under a sysroot /usr/include and /usr/lib are the root's, not the system's.
  [ -z "$sysroot" ] || pc_env+=(PKG_CONFIG_SYSROOT_DIR="$sysroot"
    PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1)
  flags=$(env "${pc_env[@]}" pkg-config --cflags --libs "$@") || return 1
  echo "pkg-config --cflags --libs $*: $flags"
  # shellcheck disable=SC2086  # pkg-config's flags are meant to split
  g++ -std=c++17 -Wl,--as-needed "$source" -o "$out" $flags
}

# pc_paths_written PKGCONFIG_DIR PREFIX: each file names the prefix and the
# folders below it as ${prefix}/...
pc_paths_written() {
  local pc
  for pc in hal_tcv_ll haltcv-platform haltcv-sim; do
    grep -qx "prefix=$2" "$1/$pc.pc" || { grep -H '^prefix=' "$1/$pc.pc"; return 1; }
    # shellcheck disable=SC2016  # the file's own ${prefix}
    grep -qx 'includedir=${prefix}/include' "$1/$pc.pc" &&
      grep -qx "libdir=\${prefix}/lib/$multiarch" "$1/$pc.pc" || { cat "$1/$pc.pc"; return 1; }
  done
}

# headers_in_own_folder INCLUDEDIR: the project's headers under haltcv/, none
# at the top of the include folder.
headers_in_own_folder() {
  local top
  top=$(find "$1" -maxdepth 1 -type f)
  [ -z "$top" ] || { echo "at the top of $1: $top"; return 1; }
  [ -f "$1/haltcv/hal_tcv_ll.h" ] && [ -f "$1/haltcv/hal_tcv_platform.h" ] &&
    [ -f "$1/haltcv/tcv_clock.h" ] || { echo "no $1/haltcv/hal_tcv_ll.h"; return 1; }
}

# run_examples BUILD [ENV...]: the installed examples run; the module image
# host prints the vendor of its image.
run_examples() {
  local build=$1 got
  shift
  env "$@" "$build/example_host" >/dev/null 2>&1 || { echo "example_host failed"; return 1; }
  got=$(env "$@" "$build/module_image_host" 2>/dev/null) || { echo "module_image_host failed"; return 1; }
  [ "$got" = "$vendor" ] || { echo "module_image_host printed '$got'"; return 1; }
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

check "headers in include/haltcv, none at the top" headers_in_own_folder "$prefix/include"
check "pkg-config files name the prefix, \${prefix}/include and lib" \
  pc_paths_written "$libdir/pkgconfig" "$prefix"
check "find_package host builds" build_with_cmake "$prefix" "$work/host-cmake"
run_host "find_package host prints the vendor name" "$work/host-cmake/host"
check "find_package host builds with the platform first" \
  build_with_cmake "$prefix" "$work/host-cmake-platform-first" "$here/host" -DPLATFORM_FIRST=ON
run_host "find_package host with the platform first runs" "$work/host-cmake-platform-first/host"
check "pkg-config host builds" build_with_pkg_config "$libdir/pkgconfig" "$work/host-pc"
run_host "pkg-config host prints the vendor name" "$work/host-pc" LD_LIBRARY_PATH="$libdir"
check "pkg-config host builds with the platform first" build_with_pkg_config \
  "$libdir/pkgconfig" "$work/host-pc-platform-first" "" "$here/host/host.cpp" \
  haltcv-sim haltcv-platform hal_tcv_ll
run_host "pkg-config host with the platform first runs" "$work/host-pc-platform-first" \
  LD_LIBRARY_PATH="$libdir"
check "haltcv-platform alone builds an access-library program" build_with_pkg_config \
  "$libdir/pkgconfig" "$work/access-only" "" "$here/host/access_only.cpp" haltcv-platform
check "the access-library program runs" env LD_LIBRARY_PATH="$libdir" "$work/access-only"
examples="$prefix/share/doc/libhal-tcv-ll-dev/examples"
check "installed examples build" build_with_cmake "$prefix" "$work/examples" "$examples"
check "installed examples run" run_examples "$work/examples"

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
# man_page_has PREFIX: a section per command, the console's commands, examples.
man_page_has() {
  local page="$1/share/man/man1/haltcv.1.gz" section
  for section in '^\.SH "\?CONSOLE COMMANDS' '^\.SH "\?EXAMPLES' '^\.SS "haltcv show"' \
    '^\.SS "haltcv console"' 'plug PORT MODULE'; do
    zcat "$page" | grep -q "$section" || { echo "$page: nothing matches $section"; return 1; }
  done
}
check "manual page haltcv(1) installed" man_page_in "$prefix"
check "manual page: commands, console commands, examples" man_page_has "$prefix"
check "bash completion installed and completes" completes_with \
  "$prefix/share/bash-completion/completions/haltcv" "$prefix/bin/haltcv"

echo "== consumer test: Debian packages"
packages="$build/packages"
rm -rf "$packages"
debs_made() {
  (cd "$build" && cpack -G DEB -B "$packages") >"$work/cpack.out" 2>&1 || {
    cat "$work/cpack.out"
    return 1
  }
  ! grep -iE 'warning|missing' "$work/cpack.out" || return 1
  ls "$packages"/*.deb
}
check "cpack makes the Debian packages, without a warning" debs_made
debs=("$packages"/*.deb)
for deb in "${debs[@]}"; do
  echo "      $(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files"
done

# Notes are shown; an error or a warning fails, but for the warnings the
# packaging cannot remove (cmake/debian/lintian-accepted: each with why).
if lintian --fail-on error "${debs[@]}" >"$work/lintian" 2>&1; then
  pass "lintian reports no error"
else
  fail "lintian reports no error"
fi
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/      /'
unexpected_lintian_warnings() {
  local accepted
  accepted=$(grep -v '^#' "$source_dir/cmake/debian/lintian-accepted" | grep -v '^$' | paste -sd'|')
  ! grep '^W: ' "$work/lintian" | grep -vE "${accepted:-^$}"
}
check "lintian reports no warning but those accepted" unexpected_lintian_warnings

# What each package depends on: the -dev package never on the tool.
# field_of DEB FIELD
field_of() { dpkg-deb -f "$1" "$2"; }
dev_needs_no_tool() {
  local depends
  depends=$(field_of "$packages"/libhal-tcv-ll-dev_*.deb Depends)
  echo "Depends: $depends"
  [[ $depends == *libhaltcv-sim1* && $depends != *"haltcv "* && $depends != *"haltcv,"* &&
    $depends != *"haltcv (" ]]
}
check "libhal-tcv-ll-dev depends on the libraries, not on the tool" dev_needs_no_tool
tool_recommends_completion() {
  [[ $(field_of "$packages"/haltcv_*.deb Recommends) == *bash-completion* ]]
}
check "haltcv recommends bash-completion" tool_recommends_completion
sim_named_by_soname() {
  local files
  files=$(dpkg-deb -c "$packages"/libhaltcv-sim1_*.deb)
  grep -q 'libhaltcv_sim\.so\.1 ' <<<"$files" &&
    grep -q 'share/haltcv/profiles/1000base-lx-sfp\.yaml' <<<"$files"
}
check "libhaltcv-sim1 holds the simulator and its profiles" sim_named_by_soname
symbols_listed() {
  dpkg-deb --ctrl-tarfile "$packages"/libhal-tcv-ll1_*.deb | tar -xO ./symbols >"$work/symbols"
  head -2 "$work/symbols"
  grep -q '^ _ZN8HalTcvLL11GetInstanceEv@Base ' "$work/symbols"
}
check "libhal-tcv-ll1 carries a symbols file" symbols_listed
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
check "package headers in /usr/include/haltcv" headers_in_own_folder "$root/usr/include"
check "packaged pkg-config files name /usr" pc_paths_written "$root_libdir/pkgconfig" /usr
check "find_package host builds against the unpacked packages" \
  build_with_cmake "$root/usr" "$work/root-host-cmake"
run_host "find_package host runs on the unpacked packages" "$work/root-host-cmake/host"
check "pkg-config host builds against the unpacked packages" \
  build_with_pkg_config "$root_libdir/pkgconfig" "$work/root-host-pc" "$root"
run_host "pkg-config host runs on the unpacked packages" "$work/root-host-pc" \
  LD_LIBRARY_PATH="$root_libdir"
root_examples="$root/usr/share/doc/libhal-tcv-ll-dev/examples"
check "packaged examples build against the unpacked packages" \
  build_with_cmake "$root/usr" "$work/root-examples" "$root_examples"
check "packaged examples run" run_examples "$work/root-examples"
api_reference_in() {
  local html="$1/usr/share/doc/libhal-tcv-ll-doc/html"
  grep -q 'HalTcvLL' "$html/index.html" "$html/classHalTcvLL.html" &&
    [ "$(readlink "$html/jquery.js")" = ../../../javascript/jquery/jquery.js ]
}
check "libhal-tcv-ll-doc holds the API reference" api_reference_in "$root"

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
