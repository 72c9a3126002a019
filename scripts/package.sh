#!/usr/bin/env bash
# Builds the Debian package from a Release build into build/package and checks it: lintian must report no error,
# the AppStream metadata must validate, and the package must hold the program, its menu entry and its icons.
# Install it with: apt install ./build/package/postern_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

build=build/package
# Debian's own hardening and optimisation flags, as a build by the distribution would use them (all of them:
# immediate binding too). Given as cache values, not through the environment, so an earlier build folder takes them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)

echo "== package build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOSTERN_TESTS=OFF -DPOSTERN_FUZZ=OFF \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/postern_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/postern_*.deb)
deb=${debs[0]}
echo "== $deb"
dpkg-deb --info "$deb"

status=0
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/postern ./usr/share/applications/postern.desktop \
    ./usr/share/icons/hicolor/48x48/apps/postern.png ./usr/share/icons/hicolor/scalable/apps/postern.svg \
    ./usr/share/metainfo/example.korvamail.postern.metainfo.xml ./usr/share/man/man1/postern.1.gz \
    ./usr/share/doc/postern/copyright ./usr/share/doc/postern/changelog.gz ./usr/lib/systemd/user/postern.service; do
    if ! grep -qxF "$path" <<<"$contents"; then
        echo "package.sh: $path is missing from the package" >&2
        status=1
    fi
done

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || status=1

echo "== appstreamcli"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml || status=1
appstreamcli validate-tree --no-net "$tree" || status=1

exit "$status"
