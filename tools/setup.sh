#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine, skipping
# whatever is already there (one dpkg query when nothing is missing). Run as
# root, or as a user who may sudo. Quiet unless it installs something.
set -euo pipefail

packages=(
  # the cross compilers (posix threads: GoogleTest needs std::mutex), windres,
  # and zlib for Windows
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  # building, and GoogleTest's sources (cross-built with the project)
  cmake make googletest
  # running: 32-bit Wine, a virtual X display for windows and dialogs
  wine wine32:i386 xvfb xauth procps
)

SUDO=()
if [ "$(id -u)" != 0 ]; then SUDO=(sudo); fi

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi

# dpkg-query prints a status line for each known package and complains about
# unknown ones; anything not "installed" is missing.
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Status}\n' \
              "${packages[@]}" 2>/dev/null | awk '$2 == "installed" {print $1}' || true)
native=$(dpkg --print-architecture)
need=()
for p in "${packages[@]}"; do
  case "$p" in
    *:*) q="$p" ;;
    *)   q="$p:$native" ;;
  esac
  # Architecture-independent packages report "all".
  if ! grep -qx -e "$q" -e "${q%:*}:all" <<<"$installed"; then
    need+=("$p")
  fi
done

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt_opts=(-o DPkg::Lock::Timeout=600 -qq)
  "${SUDO[@]}" apt-get "${apt_opts[@]}" update
  "${SUDO[@]}" apt-get "${apt_opts[@]}" install -y --no-install-recommends "${need[@]}" >/dev/null
fi
