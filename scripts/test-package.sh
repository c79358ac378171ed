#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks what it installs: both
# programs answer --version, lanectl builds a frame, the desktop entry and the metainfo
# validate, the manual pages render and list the options, the lane dissector is where Wireshark
# loads global Lua plugins from, no installed file names the build folder, and the installed
# console opens its window, with its title and icon, under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package >/dev/null
shopt -s nullglob
debs=(build/release/parklane_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "package: expected one package in build/release, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail() { echo "package: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Section)" = electronics ] || fail "section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6serialport6 libjpeg62-turbo libsqlite3-0 fonts-wqy-zenhei qt6-qpa-plugins libqt6svg6; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

bin=$root/usr/bin
version=$(sed -n 's/^project(Parklane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in parklane lanectl; do
    answer=$("$bin/$program" --version)
    [[ "$answer" == "$program $version"* ]] || fail "$program --version says '$answer'"
done
[ "$("$bin/lanectl" build gate-open-controller 1 5)" = "$(build/release/tools/lanectl build gate-open-controller 1 5)" ] ||
    fail "installed lanectl builds a different frame"
[ -n "$("$bin/lanectl" build gate-open-controller 1 5)" ] || fail "installed lanectl builds nothing"

desktop-file-validate "$root"/usr/share/applications/org.parklane.Parklane.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/org.parklane.Parklane.metainfo.xml
[ -f "$root"/usr/share/icons/hicolor/scalable/apps/org.parklane.Parklane.svg ] || fail "no icon"
for page in parklane lanectl; do
    rendered=$(MANWIDTH=100 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1)
    [[ "$rendered" == *"$version"* ]] || fail "manual page of $page lacks the version"
done
# The pages list the options the programs take (made from the programs' own tables).
rendered=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/parklane.1.gz" 2>&1)
for option in --link --picture-dir --car-interval --video --verbose --record --journal \
    --misread-rate --plugin-timeout --connect --help-all -platform; do
    grep -qE -- "^ *(-[a-z], )?$option\b" <<<"$rendered" || fail "manual page of parklane lacks $option"
done
rendered=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/lanectl.1.gz" 2>&1)
for option in --json --file --link --ip --wait --plugin-timeout --out --listen --serial --seconds \
    --card --from --to --plate --version; do
    grep -qE -- "^ *(-[a-z], )?$option\b" <<<"$rendered" || fail "manual page of lanectl lacks $option"
done

# The lane dissector, where Wireshark looks for global Lua plugins, and the console's help names
# that place.
dissectors=()
for found in "$root"/usr/lib{,/*}/wireshark/plugins/parklane.lua; do
    [ -f "$found" ] && dissectors+=("$found")
done
[ ${#dissectors[@]} -eq 1 ] || fail "expected the lane dissector in Wireshark's plugin folder, found ${#dissectors[@]}"
dissector=${dissectors[0]#"$root"}
cmp -s "${dissectors[0]}" tools/wireshark/lane.lua || fail "the installed dissector differs from tools/wireshark/lane.lua"
if command -v tshark >/dev/null; then
    global=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:[[:space:]]*//p')
    [ "$global" = "$(dirname "$dissector")" ] || fail "Wireshark looks for global Lua plugins in '$global', not beside $dissector"
fi
# Qt wraps the help's lines, in the path too: compared without blanks and line ends.
[[ "$("$bin/parklane" --help | tr -d ' \n')" == *"$dissector"* ]] ||
    fail "parklane --help does not name $dissector"

# The camera plugin host and the reference plugin: the installed lanectl finds both and takes a
# snapshot through them.
[ -x "$root/usr/libexec/parklane/parklane-camera-host" ] || fail "no camera plugin host"
[ -f "$root/usr/lib/parklane/parklane-virtual-camera.so" ] || fail "no reference camera plugin"
shots=$(mktemp -d)
answer=$("$bin/lanectl" camera --link plugin:parklane-virtual-camera,car-interval=0 --ip 192.0.2.1 \
    --out "$shots" capture 2>/dev/null) || fail "the installed reference plugin does not answer: $answer"
[[ "$answer" == *"capture: status 1, "* && -s "$shots/snapshot.jpg" ]] || fail "no snapshot through the plugin: $answer"
rm -rf "$shots"

# Nothing installed may point into the build or the source tree.
if grep -rl -e "$PWD/build" -e "$PWD/" "$root"; then
    fail "the files above name $PWD"
fi

# The installed console under a virtual display: its window appears with its title and icon.
xvfb-run -a -s "-screen 0 1280x1024x24" scripts/check-window.sh "$bin/parklane"
echo "package: $deb installs and works"
