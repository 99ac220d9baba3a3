# shellcheck shell=bash
# Helpers for tests that drive the real (SDL) backend in an X server of their own.
# Source it from a bash test script; every function is prefixed xh_.
#
#   . "$root/scripts/xharness.sh"
#   xh_start [--wm] [--screen 1024x768]  Xvfb on a free display (exported as DISPLAY), and
#                                        openbox when --wm; exit 77 (skipped) when either is
#                                        missing. Everything started is ended on exit.
#   xh_run LOG PROGRAM ARGS...           starts a program in the background (stdout and stderr
#                                        to LOG, audio to SDL's dummy driver); sets XH_PID
#   xh_alive PID                         true while it runs
#   xh_wait_end PID [SECONDS]            waits for it to end (killed after SECONDS, default 30);
#                                        prints its exit code, or "killed", and sets XH_RC to it
#                                        (call it without $(...) for the code: a subshell cannot
#                                        wait for the program)
#   xh_window PID [TITLE_REGEX] [SECS]   waits for a viewable top-level window of that process
#                                        (its title matching, when given); prints its X id,
#                                        nothing after SECS (default 20)
#   xh_windows PID                       the X ids of its viewable top-level windows, one a line
#   xh_gone ID [SECONDS]                 waits until the window is no longer viewable
#   xh_geom ID                           "X Y W H" of its client area on the screen
#   xh_frame ID                          "LEFT RIGHT TOP BOTTOM": the window manager's frame
#                                        around it (0 0 0 0 without one)
#   xh_title ID                          its title (UTF-8)
#   xh_click ID X Y [BUTTON] [HOLD_MS]   moves the pointer to (X, Y) of its client area and
#                                        clicks (button 1, held 50 ms unless told)
#   xh_key ID KEY...                     focuses it and taps the keys (xdotool's names:
#                                        Return, Escape, Down, a, ...)
#   xh_type ID TEXT                      focuses it and types TEXT
#   xh_shot FILE [ID]                    a PNG of the screen, or of the window's client area
#   xh_pixel ID X Y                      "R G B" of a pixel of its client area as shown now
#   xh_screen                            "W H" of the screen
#   xh_wait_for SECS CMD...              runs CMD every 0.1 s until it succeeds; false after SECS
#   xh_on_screen ID                      true when its client area and the manager's frame around it
#                                        lie wholly on the screen (prints where they are)
#   xh_viewable ID                       true while the window is shown
#   xh_others PID ID                     the viewable top-level windows of PID other than ID
#   xh_has_other PID ID                  true when PID shows a top-level window other than ID
#   xh_hidden ID                         true once the window is no longer shown
#   xh_ended PID                         true once the process has ended
#   xh_pixel_is ID X Y "R G B"           true when the pixel shows that colour
#   xh_pixel_not ID X Y                  true when the pixel differs from the one at (10, 10)
#   xh_click_until ID X Y SECS CMD...    clicks there (held 120 ms) until CMD succeeds, up to
#                                        SECS (a program may not take the first click yet)
#
# Pictures and pixels come from what the X server shows, so they need the window on top;
# with --wm openbox gives focus, frames and stacking as a desktop would.

XH_DIR=""
XH_XVFB=""
XH_WM=""
XH_PIDS=()
XH_RC=""

# Asks a server or manager to end, and makes it end if it has not within 5 seconds: a
# test's end must not wait on one that hangs as it goes.
xh__stop() {
  local i
  kill "$1" || return 0
  # Ended once it is gone or a zombie waiting to be reaped (which kill -0 still finds).
  for ((i = 0; i < 50; i++)); do
    [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null || echo Z)" != Z ] || break
    sleep 0.1
  done
  kill -9 "$1"
  wait "$1"
}

xh__cleanup() {
  local p
  {
    for p in "${XH_PIDS[@]}"; do kill -9 "$p"; done
    for p in "${XH_PIDS[@]}"; do wait "$p"; done
    [ -n "$XH_WM" ] && xh__stop "$XH_WM"
    [ -n "$XH_XVFB" ] && xh__stop "$XH_XVFB"
  } 2>/dev/null
  [ -n "$XH_DIR" ] && rm -rf "$XH_DIR"
  return 0
}

xh_start() {
  local wm=0 screen=1024x768
  while [ $# -gt 0 ]; do
    case $1 in
      --wm) wm=1 ;;
      --screen) screen=$2; shift ;;
    esac
    shift
  done
  local tool
  for tool in Xvfb xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
  done
  [ $wm -eq 1 ] && ! command -v openbox >/dev/null && { echo "SKIP: openbox is not installed"; exit 77; }
  XH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gp25-xh-XXXXXX")
  trap xh__cleanup EXIT
  # -noreset: a server whose last client has gone resets itself and refuses new
  # connections meanwhile, and a test's programs come and go one after another.
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$XH_DIR/display" 2>"$XH_DIR/xvfb.log" &
  XH_XVFB=$!
  for _ in $(seq 600); do
    [ -s "$XH_DIR/display" ] && break
    sleep 0.05
  done
  [ -s "$XH_DIR/display" ] || { echo "FAIL: Xvfb did not start"; cat "$XH_DIR/xvfb.log"; exit 1; }
  DISPLAY=":$(head -1 "$XH_DIR/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY GP25_BACKEND
  if [ $wm -eq 1 ]; then
    # The manager is up once it has named itself on the root window; one that ended
    # before (a busy machine's X server slow to take it) is started again.
    for _ in 1 2 3; do
      openbox --sm-disable >"$XH_DIR/openbox.log" 2>&1 &
      XH_WM=$!
      for _ in $(seq 300); do
        xh__wm_ready && return 0
        kill -0 "$XH_WM" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$XH_WM" 2>/dev/null && break
      wait "$XH_WM"
      XH_WM=""
    done
    echo "FAIL: openbox did not start"
    cat "$XH_DIR/openbox.log"
    exit 1
  fi
}

xh__wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

xh_run() {
  local log=$1
  shift
  SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$@" >"$log" 2>&1 &
  XH_PID=$!
  XH_PIDS+=("$XH_PID")
}

xh_alive() { kill -0 "$1" 2>/dev/null; }

xh_wait_end() {
  local pid=$1 secs=${2:-30}
  for _ in $(seq $((secs * 10))); do
    xh_alive "$pid" || break
    sleep 0.1
  done
  if xh_alive "$pid"; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    XH_RC=killed
  else
    wait "$pid"
    XH_RC=$?
  fi
  echo "$XH_RC"
}

xh_wait_for() {
  local secs=$1
  shift
  for _ in $(seq $((secs * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

xh_windows() {
  local id
  for id in $(xdotool search --all --pid "$1" --onlyvisible '.*' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}

xh_title() { xdotool getwindowname "$1" 2>/dev/null; }

xh__find() {
  local id
  for id in $(xh_windows "$1"); do
    if [ -z "$2" ] || xh_title "$id" | grep -Eq "$2"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

xh_window() {
  local pid=$1 re=${2:-} secs=${3:-20}
  for _ in $(seq $((secs * 10))); do
    xh__find "$pid" "$re" && return 0
    xh_alive "$pid" || return 0
    sleep 0.1
  done
  return 0
}

xh_gone() {
  xh_wait_for "${2:-10}" xh__not_viewable "$1"
}

xh__not_viewable() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

xh_geom() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2}
    END {print x, y, w, h}'
}

xh_frame() {
  local v
  v=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  echo "${v:-0 0 0 0}"
}

xh_screen() { xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}'; }

xh_click() {
  local id=$1 x=$2 y=$3 button=${4:-1} hold=${5:-50}
  [ -n "$id" ] || { echo "xh_click: no window" >&2; return 1; }
  read -r gx gy _ _ <<<"$(xh_geom "$id")"
  # (Not --sync: that waits for a motion, and there is none when the pointer is there already.)
  xdotool mousemove $((gx + x)) $((gy + y))
  sleep 0.05
  xdotool mousedown "$button"
  sleep "$(awk -v ms="$hold" 'BEGIN {printf "%.3f", ms / 1000}')"
  xdotool mouseup "$button"
}

xh__focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
}

xh_key() {
  local id=$1
  [ -n "$id" ] || { echo "xh_key: no window" >&2; return 1; }
  shift
  xh__focus "$id"
  local k
  for k in "$@"; do
    xdotool key --delay 60 "$k"
  done
}

xh_type() {
  xh__focus "$1"
  xdotool type --delay 60 "$2"
}

xh_shot() {
  if [ -n "${2:-}" ]; then
    local gx gy gw gh
    read -r gx gy gw gh <<<"$(xh_geom "$2")"
    import -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "$1"
  else
    import -window root "$1"
  fi
}

xh_pixel() {
  local gx gy
  read -r gx gy _ _ <<<"$(xh_geom "$1")"
  import -window root -crop "1x1+$((gx + $2))+$((gy + $3))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

xh_on_screen() {
  local x y w h l r t b sw sh
  read -r x y w h <<<"$(xh_geom "$1")"
  read -r l r t b <<<"$(xh_frame "$1")"
  read -r sw sh <<<"$(xh_screen)"
  echo "window at $x,$y ${w}x$h, frame $l $r $t $b, screen ${sw}x$sh"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$sw" ] && [ $((y + h + b)) -le "$sh" ]
}

xh_viewable() { ! xh__not_viewable "$1"; }

xh_others() {
  local w
  for w in $(xh_windows "$1"); do [ "$w" != "$2" ] && echo "$w"; done
}

xh_has_other() { [ -n "$(xh_others "$1" "$2")" ]; }
xh_hidden() { xh__not_viewable "$1"; }
xh_ended() { ! xh_alive "$1"; }

xh_pixel_is() { [ "$(xh_pixel "$1" "$2" "$3")" = "$4" ]; }

xh_pixel_not() { [ "$(xh_pixel "$1" "$2" "$3")" != "$(xh_pixel "$1" 10 10)" ]; }

xh_click_until() {
  local id=$1 x=$2 y=$3 secs=$4
  shift 4
  for _ in $(seq $((secs * 2))); do
    xh_click "$id" "$x" "$y" 1 120
    xh_wait_for 1 "$@" && return 0
  done
  return 1
}
