#!/usr/bin/env bash
# Checks an installed tree file by file: everything lands where the freedesktop and Debian rules put it, is what its
# name says, and nothing else is there.
#   check-install.sh VERSION WITH_CLASSIC(ON|OFF) --install BUILD_DIR   runs the install rules into a scratch root first
#   check-install.sh VERSION WITH_CLASSIC(ON|OFF) --root DIR            checks a tree already there (an unpacked .deb)
set -euo pipefail

version=$1 classic=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
case "${3:-}" in
  --install)
    root="$scratch/root"
    DESTDIR="$root" cmake --install "$4" --prefix /usr >/dev/null ;;
  --root)
    root=$4 ;;
  *)
    echo "usage: check-install.sh VERSION ON|OFF --install BUILD_DIR | --root DIR" >&2
    exit 2 ;;
esac
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

icon_sizes=(16 22 24 32 48 64 128 256)
ids=(app.tarnwick.Tarnwick app.tarnwick.Brevette)
programs=(tarnwick brevette tarnwick-report)
desktop_ids=(app.tarnwick.Tarnwick app.tarnwick.Brevette)
if [ "$classic" = ON ]; then
  programs+=(tarnwick-classic)
  desktop_ids+=(app.tarnwick.TarnwickClassic)
fi

# path<TAB>kind: every file the install must put in place, and nothing besides.
expected=()
for p in "${programs[@]}"; do
  expected+=("usr/bin/$p	program" "usr/share/man/man1/$p.1.gz	manpage")
done
for d in "${desktop_ids[@]}"; do
  expected+=("usr/share/applications/$d.desktop	desktop")
done
for id in "${ids[@]}"; do
  expected+=("usr/share/metainfo/$id.metainfo.xml	metainfo" "usr/share/icons/hicolor/scalable/apps/$id.svg	svg")
  for s in "${icon_sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png	png:$s")
  done
done
expected+=(
  "usr/share/mime/packages/app.tarnwick.Tarnwick.xml	mime"
  "usr/share/doc/tarnwick/copyright	text"
  "usr/share/doc/tarnwick/changelog.gz	changelog"
)

installed=$(cd "$root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | cut -f1 | sort)
missing=$(comm -13 <(echo "$installed") <(echo "$wanted"))
extra=$(comm -23 <(echo "$installed") <(echo "$wanted"))
[ -z "$missing" ] || fail "not installed: $(echo $missing)"
[ -z "$extra" ] || fail "installed but not expected: $(echo $extra)"

# Directories 0755, programs 0755, every other file 0644, as a package must have them.
while read -r mode path; do
  fail "directory $path has mode $mode"
done < <(cd "$root" && find . -mindepth 1 -type d ! -perm 0755 -printf '%m %P\n')

for row in "${expected[@]}"; do
  path=${row%%	*} kind=${row#*	} file="$root/$path"
  [ -f "$file" ] || continue
  mode=$(stat -c %a "$file")
  description=$(file -b "$file")
  case "$kind" in
    program)
      [ "$mode" = 755 ] || fail "$path: mode $mode, not 755"
      [[ "$description" == ELF*executable* ]] || fail "$path: not an ELF program ($description)"
      continue ;;
  esac
  [ "$mode" = 644 ] || fail "$path: mode $mode, not 644"
  case "$kind" in
    png:*)
      size=${kind#png:}
      [[ "$description" == "PNG image data, $size x $size,"*RGBA* ]] ||
        fail "$path: not a ${size}x${size} PNG with transparency ($description)" ;;
    svg)
      [[ "$description" == *"SVG Scalable Vector Graphics"* ]] || fail "$path: not SVG ($description)" ;;
    manpage | changelog)
      # Debian's way: maximum compression, no name or time stamp inside (the same bytes at every build).
      [[ "$description" == *"max compression"* && "$description" != *"last modified"* &&
         "$description" != *"was \""* ]] || fail "$path: not compressed as gzip -9n ($description)" ;;&
    manpage)
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$path: the manual page has warnings: $warnings"
      name=$(basename "$path" .1.gz)
      zcat "$file" | grep -q "^$name \\\\- " || fail "$path: its NAME section does not name $name" ;;
    changelog)
      zcat "$file" >"$scratch/changelog"
      top=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
      [ "$top" = "$version" ] || fail "$path: the newest entry is $top, the project is $version" ;;
    metainfo)
      release=$(grep -o '<release version="[^"]*"' "$file" | head -1 | cut -d'"' -f2)
      [ "$release" = "$version" ] || fail "$path: the newest release is $release, the project is $version" ;;
    desktop)
      complaints=$(desktop-file-validate "$file" 2>&1) || true
      [ -z "$complaints" ] || fail "$path: $complaints"
      exec_line=$(sed -n 's/^Exec=//p' "$file")
      [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "$path: Exec=$exec_line names no installed program"
      icon=$(sed -n 's/^Icon=//p' "$file")
      [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$path: no scalable icon $icon"
      for s in "${icon_sizes[@]}"; do
        [ -f "$root/usr/share/icons/hicolor/${s}x${s}/apps/$icon.png" ] || fail "$path: no ${s}x${s} icon $icon"
      done ;;
  esac
done

# The metainfo as a software centre reads the whole tree: launchables, icons and desktop entries must agree.
appstream_complaints=$(appstreamcli validate-tree --no-net "$root" 2>&1) ||
  fail "appstreamcli validate-tree: $appstream_complaints"
# The MIME package compiles as the package manager's trigger would compile it (in a copy: the tree stays as it was).
mkdir -p "$scratch/share/mime"
cp -r "$root/usr/share/mime/packages" "$scratch/share/mime/"
mime_complaints=$(XDG_DATA_DIRS="$scratch/share" update-mime-database "$scratch/share/mime" 2>&1) || true
[ -z "$mime_complaints" ] || fail "update-mime-database: $mime_complaints"
grep -q '^application/x-tarnwick-archive:\*\.twk$' "$scratch/share/mime/globs" ||
  fail "the archive type's *.twk glob is not in the compiled MIME database"

if [ "$failures" -ne 0 ]; then
  echo "$failures problem(s) in the installed tree"
  exit 1
fi
echo "installed tree OK: ${#expected[@]} files"
