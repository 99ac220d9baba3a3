#!/usr/bin/env bash
# The programs in a real window (the SDL backend under an Xvfb of the test's own,
# input as X events), as a person meets them on the sample disc:
#   xwindow_test.sh BUILD HEADLESS_ONLY CASE [wm]
#   install     the menu installs the 2D game: title screen, the game's title button, its
#               install button, the dialog's start button; the progress window shows while
#               the menu's is hidden, a click ends it and the menu comes back
#   windowed    Fernel2 --windowed: the client area and its title bar wholly on the screen,
#               centred on it
#   fullscreen  Fernel2 full screen: a borderless window over the whole screen, the
#               picture scaled to it (not a crop)
#   kyrwindowed Kyr4_1 --windowed: past the launcher (Enter) the game's 640x480 picture
#               in a window of its size, centred on the screen as the launcher is
#   scale       GPmenu with GP25_SCALE=2 and =3 on a 1600x1200 screen: both a 1280x960
#               window wholly on the screen (three times would not fit), ended by Esc
#   preview     Frnquo /p 0: the saver's preview, a 152x112 picture wholly on the screen
#               (without a window manager under a caption bar of its own)
#   previewin   Frnquo /p ID with ID another program's window: the preview sits inside it
#               at its size, its black picture shown there, and ends when that window
#               goes; an ID that names no window gives the preview its own window
#   modal       the menu's DirectX set-up, then its cancel box: each is the menu's modal
#               transient, stays above it when the menu is raised and clicked, and keeps
#               the focus; once the box is answered the focus is back in the menu
#   scaledmenu  GPmenu with GP25_SCALE=2 on a 1920x1080 screen: the 1280x960 window
#               centred, its DirectX set-up and cancel box drawn twice as large (every
#               pixel a square of 2, clicked at twice their places), the box's text
#               wrapped at five eighths of the screen it sees (960 wide)
#   progress    the finished progress window of an install: a quick click (press and
#               release at once) ends it and the menu comes back; without a window
#               manager it has a caption bar of its own, with one the manager is told it
#               has no close or minimise box, and Alt+F4 (which openbox offers all the
#               same) ends the finished window of a second install as the click does
#   previewclose Frnquo /p 0 closed: by its own caption bar's close box without a window
#               manager, by Alt+F4 with one; it ends with 0
#   boxframe    the DirectX set-up and its cancel box: the window manager is told each
#               is a dialog that can be moved and closed (no minimise or maximise); one
#               minimised all the same (openbox offers it) comes back with the menu
#   launcher    Kyr4_1's launcher and its 3D settings: the launcher goes while they are
#               up and comes back at its place, where Enter presses the focused
#               3D settings button again; Esc ends
#   destroyed   Fernel2 --windowed's window destroyed by another program: the game
#               ends, without an X error; over Xvfb's software OpenGL its pictures went
#               up through SDL's own software renderer
#   launchfail  Play of a title whose program this system does not run: the box that tells
#               so stands above the menu's window, which shows the title's page under it
#   gameend     the 2D game played from the menu, then SIGTERM (and again SIGINT) to the
#               menu: the menu ends, and the game with it
# With wm, openbox manages the windows. Exit 77 (skipped) in a headless-only build.
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$2" = 1 ] || [ "$2" = ON ] && { echo "SKIP: a headless-only build has no window to open"; exit 77; }
case=$3
wm=""
[ "${4:-}" = wm ] && wm=--wm
. "$root/scripts/xharness.sh"
fail() {
  echo "FAIL: $*"
  [ -n "${shots:-}" ] && xh_shot "$shots/fail.png" 2>/dev/null && echo "the screen is in $shots/fail.png"
  for f in "$scratch"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}
screen=()
[ "$case" = scale ] && screen=(--screen 1600x1200)
[ "$case" = scaledmenu ] && screen=(--screen 1920x1080)
xh_start $wm "${screen[@]}"
scratch=$XH_DIR
shots=$build/xwindow-$case${4:+-$4}
rm -rf "$shots"
mkdir -p "$shots"
"$build/bin/disctool" disc "$scratch/disc" >/dev/null || fail "disctool disc"
bin=$build/bin
common=(--prefix "$scratch/prefix" --disc "$scratch/disc")


# The window with its frame in the middle of the screen (within 8 pixels: the programs
# round their places).
centred() {
  local x y w h l r t b sw sh dx dy
  read -r x y w h <<<"$(xh_geom "$1")"
  read -r l r t b <<<"$(xh_frame "$1")"
  read -r sw sh <<<"$(xh_screen)"
  dx=$((x - l - (sw - w - l - r) / 2))
  dy=$((y - t - (sh - h - t - b) / 2))
  echo "window at $x,$y ${w}x$h, frame $l $r $t $b: $dx,$dy from the centre"
  [ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 8 ]
}
# A picture drawn twice as large: every pixel a square of 2x2.
doubled() {
  convert "$1" -sample 50% -sample 200% "$1.sampled.png" &&
    [ "$(compare -metric AE "$1" "$1.sampled.png" null: 2>&1)" = 0 ]
}
motif() { xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //'; }
# The caption bar a window draws itself without a window manager.
cap=18
[ -n "$wm" ] && cap=0

# The windows from bottom to top: the manager's list of its clients, else the root's
# children in their stacking order (xwininfo lists the top first).
stacking() {
  if [ -n "$wm" ]; then
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | while read -r h; do echo $((h)); done
  else
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | tac | while read -r h; do echo $((h)); done
  fi
}
above() { # A over B
  local a b
  a=$(stacking | grep -nx "$1" | cut -d: -f1)
  b=$(stacking | grep -nx "$2" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
# The menu on the sample disc from its title screen to the page of the title whose
# button is at (X, Y) on the top page (sets menu).
menu_to_title() {
  xh_run "$scratch/menu.log" "$bin/GPmenu" "${common[@]}"
  menu=$(xh_window "$XH_PID" "" 30)
  [ -n "$menu" ] || fail "the menu showed no window"
  xh_click_until "$menu" 5 5 30 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come"
  xh_click_until "$menu" "$1" "$2" 20 xh_pixel_not "$menu" 577 136 || fail "the page of the title at $1,$2 did not come"
}

# Frnquo /p ID where ID is no window: the preview in a 152x112 window of its own (set
# as id), under a caption bar of its own where no window manager frames it.
own_preview() {
  xh_run "$scratch/frnquo-$1.log" "$bin/Frnquo" --prefix "$scratch/prefix" /p "$1"
  id=$(xh_window "$XH_PID" "" 30)
  [ -n "$id" ] || fail "Frnquo /p $1 showed no preview window"
  sleep 0.5
  local w h
  read -r _ _ w h <<<"$(xh_geom "$id")"
  [ "$w $h" = "152 $((112 + cap))" ] || fail "the preview of /p $1 is ${w}x$h, not 152x$((112 + cap))"
}

# The menu's DirectX set-up in Japanese (its window and the menu's set as dlg and main).
directx_setup() {
  GP25_LANGID=0x411 xh_run "$scratch/menu.log" "$bin/GPmenu" "${common[@]}" --flow directx
  main=$(xh_window "$XH_PID" '^Gramport menu' 30)
  dlg=$(xh_window "$XH_PID" '^Direct X  Setup$' 30)
  [ -n "$main" ] && [ -n "$dlg" ] || fail "the menu's DirectX set-up did not show"
}
# Its cancel button, clicked at N times its place: the menu's cancel box (set as box).
cancel_setup() {
  xh_click "$dlg" $(($1 * 303)) $(($1 * (204 + cap)))
  xh_gone "$dlg" || fail "the set-up stayed after its cancel button"
  xh_wait_for 20 xh_has_other "$XH_PID" "$main" || fail "no cancel box"
  box=$(xh_others "$XH_PID" "$main" | head -1)
}

# Fernel2 --windowed, its window (set as id) shown.
fernel_windowed() {
  xh_run "$scratch/fernel2.log" "$bin/Fernel2" "${common[@]}" --windowed
  id=$(xh_window "$XH_PID" "" 30)
  [ -n "$id" ] || fail "Fernel2 showed no window"
  sleep 0.5
}

# From the menu's top page: a title's page (its button at X Y), its install button,
# the install dialog's start button; sets progress to the progress window that comes.
install_title() {
  xh_click_until "$menu" "$1" "$2" 20 xh_pixel_not "$menu" 577 136 || fail "the title's page did not come"
  xh_click "$menu" 577 136 1 120
  local dialog dw dh
  dialog=$(xh_window "$XH_PID" Installer 20)
  [ -n "$dialog" ] || fail "the install dialog did not show"
  read -r _ _ dw dh <<<"$(xh_geom "$dialog")"
  xh_click "$dialog" $((dw - 160)) $((dh - 25)) 1 120
  xh_gone "$dialog" 20 || fail "the install dialog did not close on its start button"
  xh_wait_for 20 xh_has_other "$XH_PID" "$menu" || fail "no progress window showed"
  progress=$(xh_others "$XH_PID" "$menu" | head -1)
}
# The menu back on the title's page, then on the top page.
menu_back() {
  xh_wait_for 20 xh_viewable "$menu" || fail "the menu's window did not come back"
  xh_wait_for 20 xh_pixel_not "$menu" 577 136 || fail "the menu did not come back to the title's page"
  xh_click_until "$menu" 577 424 20 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come back"
}

t0=$(date +%s)
step() { echo "$(( $(date +%s) - t0 ))s: $*"; }
case $case in
install)
  xh_run "$scratch/menu.log" "$bin/GPmenu" "${common[@]}"
  menu=$(xh_window "$XH_PID" "" 30)
  [ -n "$menu" ] || fail "the menu showed no window"
  xh_on_screen "$menu" || fail "the menu's window is not wholly on the screen"
  # The title screen passes on a click; the top page shows the 2D game's button.
  xh_click_until "$menu" 5 5 30 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come"
  xh_shot "$shots/1-top.png"
  step "1-top.png"
  xh_click_until "$menu" 140 368 20 xh_pixel_not "$menu" 577 136 || fail "the title's page did not come"
  xh_shot "$shots/2-title.png"
  step "2-title.png"
  xh_click "$menu" 577 136 1 120
  dialog=$(xh_window "$XH_PID" Installer 20)
  [ -n "$dialog" ] || fail "the install dialog did not show"
  xh_on_screen "$dialog" || fail "the install dialog is not wholly on the screen"
  xh_shot "$shots/3-dialog.png"
  step "3-dialog.png"
  read -r _ _ dw dh <<<"$(xh_geom "$dialog")"
  # Its start button, bottom right beside the cancel button.
  xh_click "$dialog" $((dw - 160)) $((dh - 25)) 1 120
  # On a busy machine the dialog may still be shown when the click has been taken:
  # the progress window is the one that comes after it, and the menu hides with it.
  xh_gone "$dialog" 20 || fail "the install dialog did not close on its start button"
  xh_wait_for 20 xh_has_other "$XH_PID" "$menu" || fail "no progress window showed"
  progress=$(xh_others "$XH_PID" "$menu" | head -1)
  echo "progress window: $(xh_title "$progress") $(xh_geom "$progress")"
  xh_gone "$menu" 10 || fail "the menu's window stayed shown under the progress window"
  xh_on_screen "$progress" || fail "the progress window is not wholly on the screen"
  xh_shot "$shots/4-progress.png"
  step "4-progress.png"
  # Its finish waits for a click in it; then the menu's window comes back.
  xh_click_until "$progress" 160 120 20 xh_hidden "$progress" || fail "the progress window did not end on a click"
  xh_wait_for 20 xh_viewable "$menu" || fail "the menu's window did not come back"
  xh_wait_for 20 xh_pixel_not "$menu" 577 136 || fail "the menu did not come back to the title's page"
  xh_shot "$shots/5-back.png"
  step "5-back.png"
  installed="$scratch/prefix/drive_c/Talvero/Gramport Vol.25/Fernel2"
  [ -n "$(ls -A "$installed" 2>/dev/null)" ] || fail "nothing was installed in $installed"
  # Back to the top page, and out.
  xh_click_until "$menu" 577 424 20 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come back"
  xh_click "$menu" 577 424 1 120
  rc=$(xh_wait_end "$XH_PID" 20)
  [ "$rc" != killed ] || fail "the menu did not end on its end button"
  ;;
windowed)
  fernel_windowed
  xh_on_screen "$id" || fail "the window is not wholly on the screen"
  xh_wait_for 5 centred "$id" >/dev/null || fail "the window is not centred: $(centred "$id")"
  xh_shot "$shots/windowed.png"
  ;;
scale)
  for n in 2 3; do
    GP25_SCALE=$n xh_run "$scratch/menu$n.log" "$bin/GPmenu" "${common[@]}"
    menu=$(xh_window "$XH_PID" "" 30)
    [ -n "$menu" ] || fail "the menu showed no window with GP25_SCALE=$n"
    sleep 0.5
    read -r _ _ w h <<<"$(xh_geom "$menu")"
    [ "$w" = 1280 ] && [ "$h" = 960 ] || fail "GP25_SCALE=$n gave a ${w}x$h window on a 1600x1200 screen, not 1280x960"
    xh_on_screen "$menu" || fail "the window of GP25_SCALE=$n is not wholly on the screen"
    xh_shot "$shots/scale$n.png"
    xh_key "$menu" Escape
    rc=$(xh_wait_end "$XH_PID" 20)
    [ "$rc" != killed ] || fail "the menu did not end on Esc"
  done
  ;;
kyrwindowed)
  xh_run "$scratch/kyr.log" "$bin/Kyr4_1" "${common[@]}" --windowed
  launcher=$(xh_window "$XH_PID" "" 30)
  [ -n "$launcher" ] || fail "Kyr4_1 showed no launcher"
  sleep 0.5
  xh_key "$launcher" Return
  game() {
    id=$(xh__find "$XH_PID" '^Kyr4_1$') || return 1
    read -r _ _ gw gh <<<"$(xh_geom "$id")"
    [ "$gw" = 640 ] && [ "$gh" = 480 ]
  }
  xh_wait_for 30 game || fail "the game's window is not 640x480: $(for i in $(xh_windows "$XH_PID"); do xh_geom "$i"; done)"
  xh_on_screen "$id" || fail "the game's window is not wholly on the screen"
  xh_wait_for 5 centred "$id" >/dev/null || fail "the game's window is not centred: $(centred "$id")"
  xh_shot "$shots/kyrwindowed.png"
  ;;
fullscreen)
  xh_run "$scratch/fernel2.log" "$bin/Fernel2" "${common[@]}"
  id=$(xh_window "$XH_PID" "" 30)
  [ -n "$id" ] || fail "Fernel2 showed no window"
  read -r sw sh <<<"$(xh_screen)"
  covers() { [ "$(xh_geom "$id")" = "0 0 $sw $sh" ]; }
  xh_wait_for 10 covers || fail "the window does not cover the screen: $(xh_geom "$id")"
  # The maker's logo, drawn centred in the 640x480 picture, is centred on the screen.
  centred() {
    xh_shot "$shots/fullscreen.png"
    local box
    box=$(convert "$shots/fullscreen.png" -fuzz 10% -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
    read -r bw bh bx by <<<"$box"
    [ -n "$bw" ] && [ "$bw" -gt 8 ] && [ "$bw" -lt "$sw" ] || return 1
    local mid=$((bx + bw / 2))
    echo "picture's content ${bw}x$bh at $bx,$by"
    [ $((mid - sw / 2)) -le 8 ] && [ $((sw / 2 - mid)) -le 8 ]
  }
  xh_wait_for 20 centred || fail "the picture is not centred on the screen (a crop of a larger picture?)"
  ;;
preview)
  own_preview 0
  xh_on_screen "$id" || fail "the preview is not wholly on the screen"
  xh_shot "$shots/preview.png"
  ;;
previewin)
  # Its exit code is looked at: the window system's libraries keep memory to the end,
  # so no leak report at the exit.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  # The system's window: xmessage's, 240x180.
  xh_run "$scratch/host.log" xmessage -geometry 240x180+40+40 -timeout 100 "the preview's host"
  hostpid=$XH_PID
  host=$(xh_wait_for 20 xdotool search --onlyvisible --name '^xmessage$' >/dev/null && xdotool search --onlyvisible --name '^xmessage$' | head -1)
  [ -n "$host" ] || fail "xmessage showed no window"
  sleep 0.5
  read -r _ _ hw hh <<<"$(xh_geom "$host")"
  xh_run "$scratch/frnquo.log" "$bin/Frnquo" --prefix "$scratch/prefix" /p "$host"
  saver=$XH_PID
  inside() {
    local id
    for id in $(xh_windows "$saver"); do
      xwininfo -tree -id "$id" | grep -q "Parent window id: $(printf '0x%x' "$host") " && { echo "$id"; return 0; }
    done
    return 1
  }
  xh_wait_for 30 inside >/dev/null || fail "the preview is not inside $(printf '0x%x' "$host"): $(for w in $(xh_windows "$saver"); do xwininfo -tree -id "$w" | grep Parent; done)"
  id=$(inside)
  read -r _ _ w h <<<"$(xh_geom "$id")"
  [ "$w $h" = "$hw $hh" ] || fail "the preview is ${w}x$h inside a ${hw}x$hh window"
  # The preview's black fills the host where xmessage drew its grey and its text.
  black() {
    xh_shot "$shots/inside.png" "$host"
    local part
    part=$(convert "$shots/inside.png" -fill white +opaque black -format '%[fx:int(100 * (1 - mean))]' info: 2>/dev/null)
    echo "the host's window is $part% black"
    [ -n "$part" ] && [ "$part" -ge 60 ]
  }
  xh_wait_for 10 black || fail "the host does not show the preview's picture"
  step "inside.png"
  kill "$hostpid"
  # (Not in a subshell, which could not take its exit code.)
  xh_wait_end "$saver" 10 >/dev/null
  rc=$XH_RC
  [ "$rc" = 0 ] || fail "the preview did not end with its host's window: $rc"
  # No such window: a window of its own, the preview's size.
  own_preview 4194000
  ;;
modal)
  transient_for() { [ "$(( $(xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*# *//p') ))" = "$2" ]; }
  modal_state() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; }
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
  # The owners clicked, raised and (with a manager) activated: the modal window stays
  # on top with the focus.
  push_owners() {
    local modalw=$1 o
    shift
    for o in "$@"; do
      xdotool windowraise "$o"
      [ -n "$wm" ] && xdotool windowactivate "$o" 2>/dev/null
      xh_click "$o" 4 4 1 60
      sleep 0.3
      for other in "$@"; do above "$modalw" "$other" || fail "$(xh_title "$modalw") went under $(xh_title "$other") after $(xh_title "$o") was clicked and raised: $(stacking | tr '\n' ' ')"; done
      xh_wait_for 3 focused "$modalw" || fail "the focus left $(xh_title "$modalw") for $(xdotool getwindowfocus)"
    done
  }
  directx_setup
  transient_for "$dlg" "$main" || fail "the set-up is not the menu's transient: $(xprop -id "$dlg" WM_TRANSIENT_FOR)"
  modal_state "$dlg" || fail "the set-up is not modal: $(xprop -id "$dlg" _NET_WM_STATE)"
  xh_wait_for 5 focused "$dlg" || fail "the set-up did not take the focus"
  push_owners "$dlg" "$main"
  xh_shot "$shots/1-setup.png"
  step "1-setup.png"
  # Its cancel button ends it and brings up the menu's box, modal for the menu.
  cancel_setup 1
  transient_for "$box" "$main" || fail "the box is not the menu's transient: $(xprop -id "$box" WM_TRANSIENT_FOR)"
  modal_state "$box" || fail "the box is not modal"
  xh_wait_for 5 focused "$box" || fail "the box did not take the focus"
  push_owners "$box" "$main"
  xh_shot "$shots/2-box.png"
  step "2-box.png"
  xh_key "$box" Return
  xh_gone "$box" || fail "the box stayed after Return"
  xh_wait_for 5 focused "$main" || fail "the focus did not come back to the menu: $(xdotool getwindowfocus)"
  xh_shot "$shots/3-back.png"
  step "3-back.png"
  ;;
scaledmenu)
  GP25_SCALE=2 directx_setup
  read -r _ _ w h <<<"$(xh_geom "$main")"
  [ "$w $h" = "1280 960" ] || fail "GP25_SCALE=2 gave a ${w}x$h window, not 1280x960"
  xh_wait_for 5 centred "$main" >/dev/null || fail "the menu is not centred: $(centred "$main")"
  # The set-up's 360x225 client area (and its own caption bar) twice as large.
  read -r _ _ dw dh <<<"$(xh_geom "$dlg")"
  [ "$dw $dh" = "720 $((2 * (225 + cap)))" ] || fail "the set-up is ${dw}x$dh, not twice 360x$((225 + cap))"
  xh_on_screen "$dlg" || fail "the set-up is not wholly on the screen"
  xh_shot "$shots/1-setup.png"
  xh_shot "$shots/setup.png" "$dlg"
  doubled "$shots/setup.png" || fail "the set-up is not drawn twice as large"
  step "1-setup.png"
  # Its cancel button at twice its place.
  cancel_setup 2
  sleep 0.5
  read -r _ _ bw bh <<<"$(xh_geom "$box")"
  # Its text wraps at five eighths of 960 (600 of the box's pixels, 1200 of the screen's).
  [ "$bw" -le 1200 ] && [ "$bh" -ge $((2 * 80)) ] || fail "the box is ${bw}x$bh: not wrapped at five eighths of 960"
  xh_on_screen "$box" || fail "the box is not wholly on the screen"
  xh_shot "$shots/2-box.png"
  xh_shot "$shots/box.png" "$box"
  doubled "$shots/box.png" || fail "the box is not drawn twice as large"
  step "2-box.png"
  xh_key "$box" Return
  xh_gone "$box" || fail "the box stayed after Return"
  ;;
progress)
  xh_run "$scratch/menu.log" "$bin/GPmenu" "${common[@]}"
  menu=$(xh_window "$XH_PID" "" 30)
  [ -n "$menu" ] || fail "the menu showed no window"
  xh_click_until "$menu" 5 5 30 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come"
  install_title 140 368
  read -r _ _ pw ph <<<"$(xh_geom "$progress")"
  [ "$pw $ph" = "320 $((240 + cap))" ] || fail "the progress window is ${pw}x$ph, not 320x$((240 + cap))"
  if [ -n "$wm" ]; then
    # A move, a title and a border: no close box, no minimise box.
    [ "$(motif "$progress")" = "0x3, 0x4, 0xa, 0x0, 0x0" ] || fail "the manager is told $(motif "$progress") of the progress window"
  else
    xh_wait_for 5 xh_pixel_is "$progress" 2 2 "0 0 128" || fail "the progress window has no caption bar of its own: $(xh_pixel "$progress" 2 2)"
  fi
  xh_shot "$shots/1-progress.png"
  step "1-progress.png"
  # A click whose press and release come together, until the finished window takes it.
  read -r gx gy _ _ <<<"$(xh_geom "$progress")"
  for i in $(seq 40); do
    xh_viewable "$progress" || break
    xdotool mousemove $((gx + 160)) $((gy + 120)) click 1
    sleep 0.5
  done
  xh_viewable "$progress" && fail "the finished progress window did not end on a quick click"
  menu_back
  xh_shot "$shots/2-back.png"
  step "2-back.png"
  [ -n "$wm" ] || { echo ok; exit 0; }
  # The 3D game's install: its finished window ended by the manager's Alt+F4.
  install_title 140 240
  for i in $(seq 40); do
    xh_viewable "$progress" || break
    xh_key "$progress" alt+F4
    sleep 0.5
  done
  xh_viewable "$progress" && fail "the finished progress window did not end on Alt+F4"
  menu_back
  xh_shot "$shots/3-back.png"
  step "3-back.png"
  [ -n "$(ls -A "$scratch/prefix/drive_c/Talvero/Gramport Vol.25/Kyr4_1" 2>/dev/null)" ] || fail "the 3D game was not installed"
  ;;
previewclose)
  # Its exit code is looked at (see previewin).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  own_preview 0
  saver=$XH_PID
  if [ -n "$wm" ]; then
    xh_key "$id" alt+F4
  else
    # The close box at the right of its caption bar.
    xh_wait_for 5 xh_pixel_is "$id" 2 2 "0 0 128" || fail "the preview has no caption bar of its own"
    xh_shot "$shots/preview.png"
    xh_click "$id" 141 8
  fi
  xh_wait_end "$saver" 10 >/dev/null
  rc=$XH_RC
  [ "$rc" = 0 ] || fail "the preview did not end on its close: $rc"
  ;;
boxframe)
  directx_setup
  # Moved and closed, with a title, a border and a window menu; a dialog.
  dialog_frame() {
    [ "$(motif "$1")" = "0x3, 0x24, 0x1a, 0x0, 0x0" ] || fail "the manager is told $(motif "$1") of $(xh_title "$1")"
    xprop -id "$1" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG$' || fail "$(xh_title "$1") is no dialog: $(xprop -id "$1" _NET_WM_WINDOW_TYPE)"
    [ -n "$wm" ] || return 0
    xdotool windowminimize "$1"
    sleep 1
    xh_wait_for 10 xh_viewable "$1" || fail "$(xh_title "$1") stayed minimised"
    xh_wait_for 10 xh_viewable "$main" || fail "the menu stayed minimised with $(xh_title "$1")"
  }
  dialog_frame "$dlg"
  xh_shot "$shots/1-setup.png"
  step "1-setup.png"
  cancel_setup 1
  dialog_frame "$box"
  xh_shot "$shots/2-box.png"
  step "2-box.png"
  xh_key "$box" Return
  xh_gone "$box" || fail "the box stayed after Return"
  ;;
launcher)
  xh_run "$scratch/kyr.log" "$bin/Kyr4_1" "${common[@]}" --windowed
  launcher=$(xh_window "$XH_PID" "" 30)
  [ -n "$launcher" ] || fail "Kyr4_1 showed no launcher"
  sleep 0.5
  place=$(xh_geom "$launcher")
  settings() { xh__find "$XH_PID" 'グラフィック設定' >/dev/null; }
  # The 3D settings button, right of the start button under the picture.
  xh_click "$launcher" 210 $((192 + cap))
  xh_wait_for 20 settings || fail "the 3D settings did not show"
  xh_gone "$launcher" || fail "the launcher stayed under its 3D settings"
  xh_shot "$shots/1-settings.png"
  step "1-settings.png"
  xh_key "$(xh__find "$XH_PID" 'グラフィック設定')" Escape
  xh_wait_for 10 xh_viewable "$launcher" || fail "the launcher did not come back"
  [ "$(xh_geom "$launcher")" = "$place" ] || fail "the launcher came back at $(xh_geom "$launcher"), not $place"
  xh_shot "$shots/2-back.png"
  step "2-back.png"
  # The focus stayed on the 3D settings button: Enter presses it.
  xh_key "$launcher" Return
  xh_wait_for 20 settings || fail "Enter did not press the focused 3D settings button"
  xh_key "$(xh__find "$XH_PID" 'グラフィック設定')" Escape
  xh_wait_for 10 xh_viewable "$launcher" || fail "the launcher did not come back again"
  xh_key "$launcher" Escape
  rc=$(xh_wait_end "$XH_PID" 20)
  [ "$rc" != killed ] || fail "the launcher did not end on Esc"
  ;;
destroyed)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  # SDL chooses its renderer by itself (the debug log names it).
  unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
  GP25_DEBUG=1 fernel_windowed
  xdotool windowclose "$id"
  xh_wait_end "$XH_PID" 10 >/dev/null
  rc=$XH_RC
  [ "$rc" != killed ] || fail "the game did not end when its window was destroyed"
  grep -q "X Error" "$scratch/fernel2.log" && fail "the game met an X error as its window went"
  # As when it is closed: the code of its quit.
  [ "$rc" = 1 ] || fail "the game ended with $rc, not as a close does (1)"
  # A second software rasterizer under SDL's OpenGL renderer would only cost time, and
  # its threads could be caught out as SDL lets the window go.
  grep -q "^SDL renderer: software$" "$scratch/fernel2.log" ||
    fail "the game did not draw through SDL's software renderer: $(grep -a "renderer" "$scratch/fernel2.log")"
  ;;
launchfail)
  # Title3 of the sample disc is a Windows program of the disc's own, which this system
  # does not run: its Play, OK to the save-folder question, and the failure's box.
  GP25_LANGID=0x411 menu_to_title 310 330
  xh_click "$menu" 570 70 1 120
  xh_wait_for 20 xh_has_other "$XH_PID" "$menu" || fail "no save-folder question after Play"
  question=$(xh_others "$XH_PID" "$menu" | head -1)
  xh_key "$question" Return
  xh_gone "$question" 10 || fail "the save-folder question stayed after Return"
  # The next box is the failure's: the menu's window is on show under it, its page in sight.
  xh_wait_for 20 xh_has_other "$XH_PID" "$menu" || fail "no box told that Title3 could not start"
  box=$(xh_others "$XH_PID" "$menu" | head -1)
  echo "box: $(xh_geom "$box") over the menu at $(xh_geom "$menu")"
  xh_shot "$shots/1-box.png"
  xh_viewable "$menu" || fail "the menu's window is hidden under the failure's box"
  above "$box" "$menu" || fail "the box is not above the menu: $(stacking | tr '\n' ' ')"
  xh_pixel_is "$menu" 140 368 "16 88 144" && fail "the menu under the box shows its top page, not the title's"
  xh_pixel_not "$menu" 577 136 || fail "the menu under the box does not show the title's page"
  xh_key "$box" Return
  xh_gone "$box" 10 || fail "the failure's box stayed after Return"
  xh_wait_for 5 xh_viewable "$menu" || fail "the menu's window went with the box"
  xh_pixel_not "$menu" 577 136 || fail "the menu is not on the title's page after the box"
  xh_shot "$shots/2-back.png"
  ;;
gameend)
  # The 2D game played from the CD (OK to its save-folder question); then the menu is
  # asked to end by a signal while the game runs: the game ends with it.
  for sig in TERM INT; do
    menu_to_title 140 368
    xh_click "$menu" 570 70 1 120
    xh_wait_for 20 xh_has_other "$XH_PID" "$menu" || fail "no save-folder question after Play"
    xh_key "$(xh_others "$XH_PID" "$menu" | head -1)" Return
    game_pid() { pgrep -P "$XH_PID" -x Fernel2; }
    xh_wait_for 20 game_pid >/dev/null || fail "the menu started no Fernel2"
    game=$(game_pid)
    XH_PIDS+=("$game")
    id=$(xh_window "$game" "" 30)
    [ -n "$id" ] || fail "Fernel2 showed no window"
    # Its first picture (the maker's logo) comes out of black.
    drawn() {
      xh_shot "$shots/game-$sig.png"
      colours=$(convert "$shots/game-$sig.png" -format '%k' info: 2>/dev/null)
      [ "${colours:-0}" -gt 1 ]
    }
    xh_wait_for 30 drawn || fail "the game's screen stayed one colour"
    echo "the game's screen before SIG$sig: $colours colours"
    kill -"$sig" "$XH_PID"
    xh_wait_end "$XH_PID" 10 >/dev/null
    rc=$XH_RC
    [ "$rc" != killed ] || fail "the menu did not end on SIG$sig while the game ran"
    gone() { ! kill -0 "$game" 2>/dev/null; }
    xh_wait_for 5 gone || fail "the game went on after the menu ended on SIG$sig"
    step "SIG$sig: the menu ended ($rc), the game with it"
  done
  ;;
*)
  fail "usage: xwindow_test.sh BUILD HEADLESS_ONLY install|windowed|kyrwindowed|fullscreen|preview|previewin|modal|scale|scaledmenu|progress|previewclose|boxframe|launcher|destroyed|launchfail|gameend [wm]"
  ;;
esac
echo ok
