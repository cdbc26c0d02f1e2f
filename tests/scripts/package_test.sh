#!/usr/bin/env bash
# Installation and the Debian package, from a build folder: cmake --install into a temporary
# prefix, then cpack -G DEB; what each holds, the man page against the program's final lines,
# and lintian when it is installed.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/dovoze-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- cmake --install ----------------------------------------------------------------------
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
[ -x "$prefix/bin/dovoze" ] || fail "no executable $prefix/bin/dovoze"
version=$("$prefix/bin/dovoze" --version 2>&1) || fail "installed dovoze --version failed: $version"
[[ "$version" =~ ^dovoze\ [0-9] ]] || fail "installed dovoze --version says: $version"
page="$prefix/share/man/man1/dovoze.1.gz"
[ -f "$page" ] || fail "no man page $page"
source=$(gzip -dc "$page" 2>/dev/null) || fail "the man page is not gzip"
[[ "$source" == .TH\ DOVOZE\ 1* ]] || fail "the man page does not start with .TH DOVOZE 1"
[[ "$source" != *@VERSION@* ]] || fail "the man page's version was not filled in"

# Every section a user looks for.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SEARCH ORDER" QUESTIONS KEYS DIAGNOSTICS "EXIT STATUS" FILES; do
  grep -qx ".SH \"\\{0,1\\}$section\"\\{0,1\\}" <<<"$source" || fail "the man page has no section $section"
done
# Every final line the program can write, as the installer spells it.
mapfile -t lines < <(grep -rhoE '"(DOVOZE ended normal !|VOV\.EXE [^"]*|I/O error [^"]*)"' "$source_dir/src/installer" | tr -d '"' | sort -u)
[ "${#lines[@]}" -ge 2 ] || fail "found no final lines in src/installer"
for line in "${lines[@]}"; do
  grep -qF "$line" <<<"$source" || fail "the man page does not explain the final line '$line'"
done
# Every exit code of the usage is explained once in the man page's exit status.
status_part=$(sed -n '/^\.SH "\{0,1\}EXIT STATUS/,/^\.SH/p' <<<"$source")
for code in 0 1 2 3 129 131 143 255; do
  explained=$(grep -cE "^\.BR? (.*[ \"])?$code([ ,\"]|$)" <<<"$status_part" || true)
  [ "$explained" = 1 ] || fail "exit status $code explained $explained times in the man page, not once"
done
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man reports: $warnings"
fi

# ---- cpack -G DEB -------------------------------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/dovoze_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no dovoze_*.deb"
else
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for path in ./usr/bin/dovoze ./usr/share/man/man1/dovoze.1.gz ./usr/share/doc/dovoze/copyright; do
    grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = dovoze ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
  # Depends names the package of every library the program loads; a static build loads none.
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in $(ldd "$prefix/bin/dovoze" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
    owner=$({ dpkg -S "$library" || dpkg -S "$(realpath "$library")"; } 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no package holds $library"
    [[ "$depends" == *"$owner"* ]] || fail "Depends lacks $owner (for $library): $depends"
  done
  description=$(dpkg-deb -f "$deb" Description)
  [[ "$description" == *VOV.EXE* ]] || fail "the description does not say what it is for: $description"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"
  dpkg-deb -x "$deb" "$work/unpacked"
  "$work/unpacked/usr/bin/dovoze" --version >/dev/null 2>&1 || fail "the packaged dovoze does not run"
  if command -v lintian >/dev/null; then
    status=0
    # lintian leaves files of its own in TMPDIR: they go with the work directory.
    mkdir -p "$work/lintian-tmp"
    TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "lintian (status $status): $(cat "$work/lintian.log")"
  else
    echo "lintian is not installed: the package was not checked by it"
  fi
fi

[ "$failures" -eq 0 ] && echo "install and package: as expected"
[ "$failures" -eq 0 ]
