#!/usr/bin/env bash
# The SDK as someone who does not build zvssn31 gets it. Installs the build
# into a scratch prefix, checks its files and the DLLs' version resources,
# copies the prefix and examples/ into an empty folder outside the tree and
# builds the examples' programs and modules there with the SDK's own
# toolchain file and find_package alone, runs each example, comparing its
# output with expected/<example>.txt,
# packs the same tree with cpack and unpacks it elsewhere, then from the
# unpacked archive builds the example through pkg-config and a program in
# Microsoft mode (clang and lld-link against zvssn31.lib), and runs both.
# Runs under the test run's Wine environment; everything it makes stays in
# <build>/sdk-check and in one temporary folder it removes. Fails at the
# first step that goes wrong, naming it.
#
# check_sdk.sh <build dir> <source dir> <version> <cmake> <cpack>
set -euo pipefail
build=$1 source=$2 version=$3 cmake=$4 cpack=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$build/sdk-check
rm -rf "$work"
mkdir -p "$work"
# The user's folder: outside the source and the build tree, so that nothing
# of the repository can be found from it.
outside=$(mktemp -d "${TMPDIR:-/tmp}/zvssn31-sdk-user.XXXXXX")
trap 'rm -rf "$outside"' EXIT
case $outside/ in "$source"/* | "$build"/*)
  echo "the temporary folder $outside lies in the tree" >&2; exit 1 ;;
esac

current=
step() { current=$1; echo "== $current"; }
trap 'echo "sdk check failed: $current" >&2' ERR
# Runs a command quietly into a log, which is shown when the command fails.
quiet() {
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
}
# Runs a Windows program on Wine and checks that it printed the line (the
# console's CRLF line ends read as LF).
run_expecting() {
  local line=$1; shift
  local out
  out=$(wine "$@" | tr -d '\r')
  printf '%s\n' "$out"
  grep -qxF "$line" <<<"$out" || { echo "no line \"$line\" from $1" >&2; return 1; }
}
# Runs an example on Wine and compares its output, line by line, with
# expected/<name>.txt: each line there is a bash pattern (*, ? and [...]
# match, a backslash quotes the next character), and the counts of lines
# must agree too.
run_example() {
  local name=$1 exe=$2 out
  if ! out=$(wine "$exe" | tr -d '\r'); then
    printf '%s\n' "$out"; echo "$name exited non-zero" >&2; return 1
  fi
  printf '%s\n' "$out"
  local -a got want
  mapfile -t got <<<"$out"
  mapfile -t want <"$here/expected/$name.txt"
  [ ${#got[@]} -eq ${#want[@]} ] || {
    echo "$name printed ${#got[@]} lines, expected/$name.txt has ${#want[@]}" >&2; return 1; }
  local i
  for i in "${!want[@]}"; do
    # shellcheck disable=SC2053 # the expected line is a pattern
    [[ ${got[i]} == ${want[i]} ]] || {
      echo "$name line $((i + 1)): \"${got[i]}\" does not match \"${want[i]}\"" >&2; return 1; }
  done
}
# Whether the string value exists under the component root.
component_value_exists() {
  wine reg query "HKLM\\Software\\Tarvik\\Components\\$1" /v "$2" >/dev/null 2>&1
}
# The files of a tree, relative to it, sorted.
files_of() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

step "cmake --install into a scratch prefix"
prefix=$work/prefix
quiet "$work/install.log" "$cmake" --install "$build" --prefix "$prefix"

step "the prefix holds the SDK's files and nothing else"
expected=(include/zvssn31.h include/zvscsn10.h bin/zvssn31.dll bin/zvscsn10.dll
          bin/zvscsn10.tbl lib/libzvssn31.dll.a lib/zvssn31.lib
          lib/cmake/zvssn31/zvssn31Config.cmake
          lib/cmake/zvssn31/zvssn31ConfigVersion.cmake
          lib/cmake/zvssn31/mingw-i686.cmake lib/pkgconfig/zvssn31.pc)
dlls=(zvssn31.dll zvscsn10.dll)
reference=share/doc/zvssn31/reference
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
     <(files_of "$prefix" | grep -v "^$reference/")

step "the prefix holds the reference, every export in it"
[ -f "$prefix/$reference/index.html" ] || { echo "no $reference/index.html" >&2; false; }
# Each function the DLL exports by name is declared in the header and has a
# documented entry in the reference's pages.
exports=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "$source/syssrv/library/zvssn31.def" |
          grep -vxE 'EXPORTS|LIBRARY|DllMain|DllGetClassObject|DllCanUnloadNow')
[ -n "$exports" ] || { echo "no exports read from zvssn31.def" >&2; false; }
missing=0
for name in $exports; do
  # A documented function has a detailed entry, whose head names it.
  grep -qE "class=\"memname\">.*\\b$name\\b" "$prefix/$reference"/group__*.html || {
    echo "the reference has no entry for $name" >&2; missing=$((missing + 1)); }
done
[ "$missing" -eq 0 ]

step "the DLLs' version resources carry $version"
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -O1 "$here/version_check.c" \
  -lversion -o "$work/version_check.exe"
for dll in "${dlls[@]}"; do
  wine "$work/version_check.exe" "$(winepath -w "$prefix/bin/$dll")" "$version"
done

step "examples/ built in an empty folder from the SDK's toolchain file and find_package alone"
# The SDK moved into the user's folder too: nothing in it names where it
# was installed.
sdk_copy=$outside/zvssn31-sdk
cp -r "$prefix" "$sdk_copy"
cp -r "$source/examples" "$outside/app"
example=$outside/app/build
quiet "$work/example-configure.log" "$cmake" -S "$outside/app" -B "$example" \
  -DCMAKE_TOOLCHAIN_FILE="$sdk_copy/lib/cmake/zvssn31/mingw-i686.cmake" \
  -DCMAKE_PREFIX_PATH="$sdk_copy" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror
found=$(sed -n 's/^zvssn31_DIR:PATH=//p' "$example/CMakeCache.txt")
[ "$found" = "$sdk_copy/lib/cmake/zvssn31" ] || {
  echo "find_package took zvssn31 from $found" >&2; false; }
quiet "$work/example-build.log" "$cmake" --build "$example"
# The build read nothing of the tree: no file it made names the source or
# the build folder (the library's own files, copied beside the programs,
# carry their debug information's paths).
if grep -rlF --exclude=zvssn31.dll --exclude=zvscsn10.dll -e "$source" -e "$build" \
     "$example" >"$work/example-leaks.txt"; then
  cat "$work/example-leaks.txt" >&2; echo "the example build names the tree" >&2; false
fi
for module in kvstore checksum; do
  [ -f "$example/$module.dll" ] || { echo "no module $module.dll was built" >&2; false; }
done
for name in embed service extension handlers; do
  echo "-- $name"
  run_example "$name" "$example/$name.exe"
done
# The module examples remove the values they write.
for value in 'SystemServices\3.1 KVS' 'OrvelExtensions\2.0 Checksum'; do
  # shellcheck disable=SC2086 # key and value name
  if component_value_exists $value; then echo "an example left $value behind" >&2; false; fi
done

step "cpack -G ZIP packs the same tree"
quiet "$work/cpack.log" "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/pack"
mkdir "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$work/pack/zvssn31-$version-win32.zip")
sdk=$work/unpacked/zvssn31-$version-win32
diff -r "$prefix" "$sdk"

step "the example built through pkg-config from the unpacked archive"
flags=$(PKG_CONFIG_LIBDIR="$sdk/lib/pkgconfig" PKG_CONFIG_PATH="" pkg-config --cflags --libs zvssn31)
echo "pkg-config: $flags"
mkdir "$work/pkgconfig"
# shellcheck disable=SC2086 # the flags are words
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror "$source/examples/embed.c" $flags \
  -o "$work/pkgconfig/embed.exe"
cp "$sdk"/bin/* "$work/pkgconfig/"
run_expecting "done" "$work/pkgconfig/embed.exe"

step "Microsoft mode: clang and lld-link against zvssn31.lib"
ms=$work/msvc
mkdir "$ms"
llvm-dlltool -m i386 -d "$here/kernel32.def" -l "$ms/kernel32.lib" -k
clang --target=i686-pc-windows-msvc -std=c99 -Wall -Wextra -Werror -O1 \
  -I"$sdk/include" -c "$here/ms_link.c" -o "$ms/ms_link.obj"
lld-link /nologo /nodefaultlib /entry:start /subsystem:console /machine:x86 \
  "$ms/ms_link.obj" "$sdk/lib/zvssn31.lib" "$ms/kernel32.lib" /out:"$ms/ms_link.exe"
cp "$sdk"/bin/* "$ms/"
run_expecting "ms_link: zvssn31.lib reached zvssn31.dll" "$ms/ms_link.exe"

echo "sdk check passed"
