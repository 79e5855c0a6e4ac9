#!/usr/bin/env bash
# What a user installs: the install tree, the manual, the Debian package, and the
# package installed into this very machine and removed again.
#
#   package_test.sh CASE BUILD_DIR VERSION DOS(ON|OFF) WINDOWS(ON|OFF) CPACK PACKAGE_DIR
#
# CASE is one of:
#   manual        the configured manual lints clean under mandoc -Tlint
#   install_tree  cmake --install into a fresh prefix puts exactly the promised files
#   deb           cpack -G DEB makes kelvora_VERSION_ARCH.deb (in PACKAGE_DIR) with the
#                 promised fields and files
#   deb_install   (root) the same package, made afresh, then dpkg -i, the installed
#                 program and manual, and dpkg -r
#
# Exit code 77 means skipped (a tool missing, not root, or kelvora already on the
# machine), unless KELVORA_REQUIRE_PACKAGING=1: then a skip is a failure.
set -uo pipefail

case_name=$1 build=$2 version=$3 dos=$4 windows=$5 cpack=$6 package_dir=$7
SKIP=77

fail() { echo "FAIL: $*"; exit 1; }
skip() {
  if [ "${KELVORA_REQUIRE_PACKAGING:-}" = 1 ]; then
    fail "$* (and the packaging tests are required here)"
  fi
  echo "skipped: $*"
  exit $SKIP
}
need() { for tool; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done; }

# What every installation holds, relative to its prefix; the DOS and Windows
# programs only when this build made them.
expected_files() {
  printf '%s\n' bin/kelvora share/doc/kelvora/LICENSE share/doc/kelvora/README.md \
    share/doc/kelvora/SECURITY.md share/man/man1/kelvora.1
  [ "$dos" = ON ] && echo share/kelvora/KELVORA.COM
  [ "$windows" = ON ] && echo share/kelvora/kelvora.exe
  return 0
}

# A manual page that mandoc renders with no message at all, and that names the
# version CMake knows.
check_manual() {
  local page=$1 messages
  messages=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint $page failed: $messages"
  [ -z "$messages" ] || fail "mandoc -Tlint $page is not clean:"$'\n'"$messages"
  # Rendered text in a variable: grep -q leaving a pipe early would fail the
  # pipeline under pipefail.
  local text
  text=$(mandoc -Tascii "$page" | sed 's/.\x08//g') || fail "mandoc cannot render $page"
  grep -q "kelvora $version" <<<"$text" || fail "$page does not show \"kelvora $version\""
}

# The program answers --version with the version CMake knows, and shows its
# usage screen when given nothing.
check_program() {
  local program=$1 out code
  out=$("$program" --version 2>&1; echo "exit $?")
  [ "$out" = "$(printf 'kelvora %s\r\nexit 0' "$version")" ] ||
    fail "$program --version wrote and ended with: $(cat -A <<<"$out")"
  out=$("$program" 2>&1)
  code=$?
  [ "$code" = 0 ] || fail "$program without arguments ended with $code"
  grep -q '^Usage   :  KELVORA  file_spec' <<<"$out" || fail "$program wrote no usage screen: $out"
}

case_manual() {
  need mandoc
  check_manual "$build/man/kelvora.1"
  # A code the README's table gains must reach the manual too.
  local readme codes code
  readme=$(dirname "$0")/../../README.md
  codes=$(sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' "$readme")
  [ -n "$codes" ] || fail "no exit codes found in $readme"
  local status
  status=$(sed -n '/^\.Sh EXIT STATUS/,/^\.Sh /p' "$build/man/kelvora.1")
  for code in $codes; do
    grep -qx "\.It $code" <<<"$status" || fail "exit code $code is in the README but not in the manual"
  done
}

case_install_tree() {
  prefix=$(mktemp -d /tmp/kelvora-install-XXXXXX)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
  diff <(expected_files | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
    fail "the installed files differ from the promised ones (< promised, > installed)"
  [ -x "$prefix/bin/kelvora" ] || fail "bin/kelvora is not executable"
  check_program "$prefix/bin/kelvora"
  cmp "$build/man/kelvora.1" "$prefix/share/man/man1/kelvora.1" || fail "the manual changed on its way"
  if [ "$dos" = ON ]; then
    cmp "$build/KELVORA.COM" "$prefix/share/kelvora/KELVORA.COM" || fail "KELVORA.COM changed on its way"
  fi
  if [ "$windows" = ON ]; then
    cmp "$build/kelvora.exe" "$prefix/share/kelvora/kelvora.exe" || fail "kelvora.exe changed on its way"
  fi
}

case_deb() {
  need dpkg dpkg-deb dpkg-shlibdeps file
  local arch deb
  arch=$(dpkg --print-architecture)
  rm -rf "$package_dir" && mkdir -p "$package_dir" || fail "cannot make $package_dir"
  (cd "$build" && "$cpack" -G DEB -B "$package_dir" >"$package_dir/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$package_dir/cpack.log")"
  deb=$package_dir/kelvora_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$package_dir")"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = kelvora ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  [ "$(field Section)" = utils ] || fail "Section: $(field Section)"
  grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
  # Worked out from the program, so the C library must be among them.
  grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<<"$(field Depends)" || fail "Depends: $(field Depends)"
  local description
  description=$(field Description)
  [ "$(head -n1 <<<"$description")" = "keep the smallest copy of each download, erase the others" ] ||
    fail "Description summary: $(head -n1 <<<"$description")"
  [ "$(wc -l <<<"$description")" -ge 5 ] || fail "Description has no real body: $description"
  if awk 'length > 79 { exit 1 }' <<<"$description"; then :; else
    fail "Description has lines over 79 columns"
  fi
  diff <(expected_files | sed 's|^|usr/|' | sort) \
       <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
    fail "the package's files differ from the promised ones (< promised, > packaged)"
}

# Leaves the machine as it found it, whatever happened in between.
installed_by_us=0
remove_package() {
  if [ "$installed_by_us" = 1 ]; then
    run_dpkg -r kelvora >/dev/null || echo "could not remove kelvora: dpkg -r kelvora by hand"
    installed_by_us=0
  fi
}

# dpkg refuses at once while another dpkg or apt holds its lock; wait for it a
# while rather than fail on a busy machine.
run_dpkg() {
  local tries=0 err
  while :; do
    # dpkg wants ldconfig and friends, which a user's PATH may lack.
    err=$(PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin dpkg "$@" 2>&1 >/dev/null) && return 0
    if grep -qi 'lock' <<<"$err" && [ $tries -lt 120 ]; then
      tries=$((tries + 1))
      sleep 1
      continue
    fi
    echo "dpkg $*: $err" >&2
    return 1
  done
}

package_status() { dpkg-query -W -f='${Status}' kelvora 2>/dev/null; }

case_deb_install() {
  [ "$(id -u)" = 0 ] || skip "installing the package needs root"
  need dpkg mandoc
  package_dir=$package_dir/install
  case_deb
  local deb=$package_dir/kelvora_${version}_$(dpkg --print-architecture).deb
  # Builds in other clones on this machine may run this case too.
  exec 9>/tmp/kelvora-package-test.lock
  flock 9
  # Never replace what someone installed: a kelvora package, or any file the
  # package would overwrite.
  case "$(package_status)" in
    "" | *not-installed | *config-files) ;;
    *) skip "a kelvora package is on this machine ($(package_status)); the test will not replace it" ;;
  esac
  local path
  while read -r path; do
    [ -e "/$path" ] && skip "/$path exists; the test will not overwrite it"
  done < <(expected_files | sed 's|^|usr/|')

  trap remove_package EXIT
  trap 'remove_package; exit 1' INT TERM HUP
  installed_by_us=1
  run_dpkg -i "$deb" || fail "dpkg -i failed"

  check_program /usr/bin/kelvora
  [ "$(command -v kelvora)" = /usr/bin/kelvora ] || echo "note: kelvora on PATH is $(command -v kelvora)"
  check_manual /usr/share/man/man1/kelvora.1
  if command -v man >/dev/null; then
    [ "$(env -u MANPATH man -w kelvora)" = /usr/share/man/man1/kelvora.1 ] ||
      fail "man -w kelvora: $(env -u MANPATH man -w kelvora 2>&1)"
    local shown
    shown=$(env -u MANPATH MANWIDTH=80 man -l -P cat /usr/share/man/man1/kelvora.1 2>&1) ||
      fail "man -l failed: $shown"
    grep -q 'keep the smallest copy of each download' <<<"$shown" || fail "man -l shows: $shown"
  elif [ "${KELVORA_REQUIRE_PACKAGING:-}" = 1 ]; then
    fail "man is not installed"
  fi
  [ -f /usr/share/doc/kelvora/LICENSE ] || fail "no /usr/share/doc/kelvora/LICENSE"

  remove_package
  local left
  left=$(expected_files | sed 's|^|/usr/|' | while read -r path; do [ -e "$path" ] && echo "$path"; done)
  [ -z "$left" ] || fail "dpkg -r left: $left"
  case "$(package_status)" in
    "" | *not-installed) ;;
    *) fail "after dpkg -r kelvora is still $(package_status)" ;;
  esac
  return 0
}

case "$case_name" in
  manual) case_manual ;;
  install_tree) case_install_tree ;;
  deb) case_deb ;;
  deb_install) case_deb_install ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"
