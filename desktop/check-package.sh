#!/usr/bin/env bash
# Builds the Debian package from a build tree into a scratch folder, unpacks it into a scratch
# root and checks what it holds: the control fields, exactly the expected files, a program that
# finds its libraries on this machine, a launcher and metainfo that validate, icons of the sizes
# their folders name, the changelog and the manual page, and lintian with no error and no
# warning (and none of its hardening notes). Then starts the unpacked program the way the
# launcher's Exec line does and waits for its window, and checks that the window takes its
# icon from the installed theme and its class is the launcher's StartupWMClass (when Xvfb,
# xdotool and xprop are here).
# Usage: check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
app_id=io.github.kvaros.Kvaros

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
fi
debs=("$work"/out/kvaros_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one kvaros_*.deb, got: ${debs[*]}"
fi
deb=${debs[0]}
echo "built $(basename "$deb")"

# Control fields. The version must be the metainfo's newest release.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kvaros ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = text ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$source/desktop/$app_id.metainfo.xml" |
    head -n 1)
# Version: the release and the package revision.
[[ $(field Version) == "$release"-[0-9]* ]] || fail "Version $(field Version), metainfo release $release"
for recommended in qt6-translations-l10n qt6-wayland fonts-noto-color-emoji; do
    [[ $(field Recommends) == *"$recommended"* ]] || fail "Recommends lacks $recommended"
done
depends=$(field Depends)
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ $depends =~ (^|, )$lib( |,|$) ]] || fail "Depends lacks $lib: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Exactly these files, nothing left over from other targets' install rules.
expected="$work/expected"
{
    echo usr/bin/kvaros
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    echo usr/share/doc/kvaros/copyright
    echo usr/share/doc/kvaros/changelog.Debian.gz
    echo usr/share/man/man1/kvaros.1.gz
    echo usr/share/lintian/overrides/kvaros
    echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 22 24 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
} | sort >"$expected"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/actual"
diff -u "$expected" "$work/actual" || fail "the package holds other files than expected"

# The program: an executable that finds all its libraries and does not point into the build.
program="$root/usr/bin/kvaros"
[ -x "$program" ] || fail "usr/bin/kvaros is not executable"
if ldd "$program" | grep -q 'not found'; then
    ldd "$program" >&2
    fail "the program misses libraries"
fi
if readelf -d "$program" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
    fail "the program's run path points into the build tree"
fi

# The changelog's newest entry is this package's version; the manual page formats cleanly.
changelog="$root/usr/share/doc/kvaros/changelog.Debian.gz"
entry=$(zcat "$changelog" | dpkg-parsechangelog -l- -S Version)
[ "$entry" = "$(field Version)" ] || fail "changelog's version $entry, package $(field Version)"
if command -v man >/dev/null; then
    man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$root/usr/share/man/man1/kvaros.1.gz" 2>&1 >/dev/null)
    [ -z "$man_warnings" ] || fail "the manual page: $man_warnings"
    for section in OPTIONS "MENU COMMANDS" KEYS FILES; do
        zgrep -q "^.SH $section" "$root/usr/share/man/man1/kvaros.1.gz" || fail "no $section in kvaros.1"
    done
fi

desktop="$root/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate $app_id.desktop:"
desktop-file-validate "$desktop" || fail "the installed launcher does not validate"
echo "appstreamcli validate --no-net $app_id.metainfo.xml:"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" ||
    { cat "$work/as.log" >&2; fail "the installed metainfo does not validate"; }
cat "$work/as.log"
grep -qx "Icon=$app_id" "$desktop" || fail "the launcher names another icon"

for png in "$root"/usr/share/icons/hicolor/*x*/apps/"$app_id".png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    info=$(file -b "$png")
    [[ $info == "PNG image data, ${size/x/ x }"* ]] || fail "$png: $info"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the SVG icon is no SVG"

# Start it as the launcher would: the Exec line's command looked up on PATH, %f the file.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "kvaros %f" ] || fail "Exec is '$exec_line'"
viewer=$(PATH="$root/usr/bin" command -v "${exec_line%% *}") || fail "Exec's command is not in the package"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
    "$source/tests/e2e/command-line-open.sh" "$viewer" "$source/tests/data/three-lines.txt" \
        "Кварос 8-)  [3:0]" || fail "the unpacked program did not show the text"
else
    echo "Xvfb, xdotool or ImageMagick missing: the unpacked program was not started"
fi
# The same under Wayland, which qt6-wayland (recommended) opens the window on.
if command -v weston >/dev/null && command -v weston-screenshooter >/dev/null &&
    command -v convert >/dev/null; then
    "$source/tests/e2e/wayland.sh" "$viewer" "$source/samples/sample-ru.txt" ||
        fail "the unpacked program did not draw its page under Wayland"
else
    echo "weston or ImageMagick missing: the unpacked program was not started under Wayland"
fi

# Every source file of the program is compiled with Debian's hardening flags.
if [ -f "$build/compile_commands.json" ]; then
    unhardened=$(python3 - "$build/compile_commands.json" "$source/src/" <<'PY'
import json, sys
for unit in json.load(open(sys.argv[1])):
    if unit["file"].startswith(sys.argv[2]) and not all(
            f in unit["command"] for f in ("-D_FORTIFY_SOURCE=", "-fstack-protector-strong")):
        print(unit["file"])
PY
    )
    [ -z "$unhardened" ] || fail "compiled without fortify or stack protector: $unhardened"
fi

# The window's icon comes from the installed theme (whose 64 px image the built-in icon lacks),
# and its class is the launcher's StartupWMClass.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
    ICON_SIZE=64 "$source/tests/e2e/identity.sh" "$viewer" "$desktop" \
        "$source/tests/data/three-lines.txt" "$root/usr/share:/usr/share" ||
        fail "the unpacked program's window identity"
fi

# lintian: no error and no warning; its notes on relro, bind now and PIE count too. Its note on
# fortify only says that no call had a buffer of known size to check; the flag itself is
# checked in the build's compile commands.
if command -v lintian >/dev/null; then
    echo "lintian --display-info $(basename "$deb"):"
    status=0
    lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
    grep -v 'running with root privileges is not recommended' "$work/lintian.log" || true
    [ "$status" -eq 0 ] || fail "lintian found errors or warnings"
    if grep -E 'hardening-no-(relro|bindnow|pie)' "$work/lintian.log"; then
        fail "the program is built without some of Debian's hardening"
    fi
else
    fail "lintian missing (scripts/install-deps installs it)"
fi

# apt resolves the package's dependencies against this machine's packages without installing.
if command -v apt-get >/dev/null; then
    if ! apt-get install -s "$deb" >"$work/apt.log" 2>&1 ||
        ! grep -qE '^Inst kvaros |kvaros is already the newest version' "$work/apt.log"; then
        cat "$work/apt.log" >&2
        fail "apt-get would not install the package"
    fi
fi
echo "ok: $(basename "$deb") unpacks, validates and starts"
