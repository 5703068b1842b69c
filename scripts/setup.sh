#!/usr/bin/env bash
# Installs what building and testing zvssn31 needs on Debian: the mingw-w64
# i686 cross compiler, CMake, GoogleTest's sources, 32-bit Wine and Xvfb;
# for the SDK, LLVM's dlltool, clang and lld (the import library for
# Microsoft's linker and the Microsoft-mode link that checks it) and
# pkg-config; doxygen for the reference of the public header. Idempotent
# and quiet when everything is already there.
set -euo pipefail

packages=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest
          wine wine32:i386 xvfb xauth x11-utils locales
          llvm clang lld pkgconf doxygen)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The Japanese locale gives Wine code page 932 for the double-byte pass.
locale_missing=0
locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$' || locale_missing=1

if [ ${#missing[@]} -eq 0 ] && [ $locale_missing -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q '^# *ja_JP.UTF-8' /etc/locale.gen; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ja_JP.UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
