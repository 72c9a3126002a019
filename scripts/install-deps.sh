#!/usr/bin/env bash
# Installs every Debian package that building, running and testing postern needs.
# Idempotent: packages already present are left alone and apt is not asked at all.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    # the message store's checksum (XXH64)
    libxxhash-dev
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
    libcurl4-openssl-dev
    fonts-liberation
    # tests: real peers and the windows under a real X server
    python3 dovecot-core dovecot-pop3d mpop fetchmail
    xvfb xauth imagemagick libssl-dev openssl ca-certificates
    # a real XEmbed tray beside Xvfb, and the tools that look at it and click on it
    trayer xdotool x11-utils
    # a real Thunderbird fetching through the program (tests/e2e/tst_relay_thunderbird)
    thunderbird
    clang libclang-rt-14-dev
    # scripts/check-style.sh
    clang-format clang-tidy
    # systemd-analyze, which checks the user unit (tests/shell/verify_unit.sh)
    systemd
    # the Debian package and its checks (scripts/package.sh)
    dpkg-dev file lintian appstream
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    # The distribution's dovecot service is not wanted: tests start their own instance.
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
        trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
