# Sourced by the test and demo scripts: a throwaway 32-bit Wine prefix in
# the build tree, an Xvfb display of our own and one wineserver kept alive
# for the whole run. stop_wine_env ends all of them; the scripts call it from
# an EXIT trap so that a failing run stops them too.

start_wine_env() {
  # Wine wants an absolute prefix path.
  local build_dir
  build_dir=$(cd "$1" && pwd)
  export WINEPREFIX="$build_dir/wineprefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No Mono or Gecko installers: the library needs neither.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  mkdir -p "$WINEPREFIX"

  # Xvfb picks a free display and writes its number to the descriptor.
  local fifo="$build_dir/.xvfb-display"
  rm -f "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  ZVS_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fifo" ] && break
    sleep 0.1
  done
  if [ ! -s "$fifo" ]; then
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fifo")"

  wineserver -p
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: making the Wine prefix (once per build tree)"
  fi
  # wineboot returns once the prefix is up; the server stays for the run.
  wineboot -u >/dev/null 2>&1 || true
  # A program that crashes ends at once with a backtrace on stderr, instead
  # of waiting for someone to close Wine's crash dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || true
}

stop_wine_env() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "${ZVS_XVFB_PID:-}" ]; then
    kill "$ZVS_XVFB_PID" >/dev/null 2>&1 || true
    wait "$ZVS_XVFB_PID" 2>/dev/null || true
    ZVS_XVFB_PID=
  fi
}

# What the test, demo and benchmark scripts do first: set the machine up,
# build everything, and start the Wine environment, stopped again when the
# script exits. Nothing here reads standard input: it stays the program's.
prepare_and_start_wine_env() {
  local top=$1 build_dir=$2
  bash "$top/scripts/setup.sh" </dev/null
  mkdir -p "$build_dir"
  bash "$top/scripts/build.sh" </dev/null
  trap stop_wine_env EXIT
  LC_ALL=C.UTF-8 start_wine_env "$build_dir" </dev/null
}
