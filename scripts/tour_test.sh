#!/usr/bin/env bash
# A player's evening with the sample disc, in one prefix, as a person meets it: the
# menu installs both games with their save folders and starts each in its window; the
# 2D game is begun, played to the chest and the record stone, saved, quit and loaded
# again from the title and from the main menu; the 3D game's room, a battle and back;
# the screen saver's settings typed and kept, the saver itself; the uninstaller.
#   tour_test.sh BUILD HEADLESS_ONLY
# The menu, the launches, the saver and the uninstaller run in real windows under an X
# server of the test's own with openbox; the games' play runs headless on the installed
# copies, where an input track makes it exact. At every stop the picture is checked
# (not blank, not one colour, the expected window on the screen) as well as the state.
# Exit 77 (skipped) in a headless-only build.
set -uo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$2" = 1 ] || [ "$2" = ON ] && { echo "SKIP: a headless-only build has no window to open"; exit 77; }
. "$root/scripts/xharness.sh"
# The window system's libraries keep what they allocate to the end: no leak check.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
export GP25_LANGID=0x411
xh_start --wm --screen 1024x768
scratch=$XH_DIR
shots=$build/tour
rm -rf "$shots"
mkdir -p "$shots"
bin=$build/bin
prefix=$scratch/prefix
disc=$scratch/disc
t0=$(date +%s)
step() { echo "$(($(date +%s) - t0))s: $*"; }
fail() {
  echo "FAIL: $*"
  xh_shot "$shots/fail.png" 2>/dev/null && echo "the screen is in $shots/fail.png"
  for f in "$scratch"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}
"$bin/disctool" disc "$disc" >/dev/null || fail "disctool disc"

# A picture a player can see something in: not blank, not one colour, and no colour over
# four fifths of it (a white field with its windows drawn over it is not the field), or
# over PERCENT of it (a dialog's face is most of it).
seen() {
  local sd top all most=${2:-80}
  sd=$(convert "$1" -colorspace Gray -format '%[fx:int(1000 * standard_deviation)]' info: 2>/dev/null)
  [ -n "$sd" ] && [ "$sd" -ge 20 ] || return 1
  top=$(convert "$1" -format %c histogram:info:- 2>/dev/null | sort -rn | head -1 | cut -d: -f1 | tr -d ' ')
  all=$(identify -format '%[fx:w*h]' "$1" 2>/dev/null)
  [ -n "$top" ] && [ -n "$all" ] && [ $((top * 100)) -le $((all * most)) ]
}
# The screen now (or the window's picture), kept as NAME.png and checked (with no colour
# over PERCENT of it when given: a dialog's face or the saver's black are most of it); a
# window just shown is given up to 10 s to draw itself.
stop() {
  for _ in $(seq 20); do
    xh_shot "$shots/$1.png" ${2:+"$2"} || fail "no picture for $1"
    seen "$shots/$1.png" "${3:-${2:+95}}" && { step "$1.png"; return 0; }
    sleep 0.5
  done
  fail "$1: the picture is blank or one colour ($shots/$1.png)"
}
registry() { cat "$prefix/registry.txt" 2>/dev/null; }
product="$prefix/drive_c/Talvero/Gramport Vol.25"

# --- The menu: both games installed with their save folders.
xh_run "$scratch/menu.log" "$bin/GPmenu" --prefix "$prefix" --disc "$disc"
menu_pid=$XH_PID
menu=$(xh_window "$menu_pid" "" 30)
[ -n "$menu" ] || fail "the menu showed no window"
xh_on_screen "$menu" || fail "the menu's window is not wholly on the screen"
# Its title screen passes on a click; the top page has a button for each game.
xh_click_until "$menu" 5 5 30 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the menu's top page did not come"
stop 01-menu-top
top_page() { xh_click_until "$menu" 577 424 20 xh_pixel_is "$menu" 140 368 "16 88 144" || fail "the top page did not come back"; }
title_page() { xh_click_until "$menu" "$1" "$2" 20 xh_pixel_not "$menu" 577 136 || fail "the page of the game at $1,$2 did not come"; }
install() { # NAME X Y (the game's button on the top page)
  title_page "$2" "$3"
  stop "$1-page"
  xh_click "$menu" 577 136 1 120
  local dialog progress dw dh
  dialog=$(xh_window "$menu_pid" Installer 20)
  [ -n "$dialog" ] || fail "$1: the install dialog did not show"
  xh_on_screen "$dialog" || fail "$1: the install dialog is not wholly on the screen"
  stop "$1-install" "$dialog"
  read -r _ _ dw dh <<<"$(xh_geom "$dialog")"
  # ｲﾝｽﾄｰﾙ開始, with ｾｰﾌﾞ領域を作る checked as it comes.
  xh_click "$dialog" $((dw - 160)) $((dh - 25)) 1 120
  xh_gone "$dialog" 20 || fail "$1: the install dialog did not close on its start button"
  xh_wait_for 20 xh_has_other "$menu_pid" "$menu" || fail "$1: no progress window showed"
  progress=$(xh_others "$menu_pid" "$menu" | head -1)
  xh_on_screen "$progress" || fail "$1: the progress window is not wholly on the screen"
  sleep 1
  stop "$1-progress" "$progress"
  xh_click_until "$progress" 160 120 20 xh_hidden "$progress" || fail "$1: the progress window did not end on a click"
  xh_wait_for 20 xh_viewable "$menu" || fail "$1: the menu did not come back after the install"
  xh_wait_for 20 xh_pixel_not "$menu" 577 136 || fail "$1: the menu did not come back to the game's page"
  stop "$1-installed"
  top_page
}
install 02-fernel2 140 368
install 03-kyr4_1 145 239
for t in 'FernelQuorra2nd' 'Kyr4_1'; do
  registry | grep -A2 -F "Gramport25\\$t]" | grep -q '"SavePath"' || fail "no save folder recorded for $t: $(registry | grep -A3 -F "$t]")"
done
[ -d "$product/Fernel2/Savedata" ] && [ -d "$product/Kyr4_1/Savedata" ] || fail "the save folders were not made"

# --- Each game started from its page in a window of its own; the menu hides and comes back.
game_pid() { pgrep -P "$menu_pid" | head -1; }
play() { # NAME X Y KEYS-TO-THE-GAME...
  local name=$1 x=$2 y=$3 gpid g
  shift 3
  title_page "$x" "$y"
  xh_click "$menu" 577 70 1 120
  xh_wait_for 30 game_pid >/dev/null || fail "$name: the menu started no game"
  gpid=$(game_pid)
  g=$(xh_window "$gpid" "" 30)
  [ -n "$g" ] || fail "$name: the game showed no window"
  xh_gone "$menu" 10 || fail "$name: the menu stayed shown while its game runs"
  [ $# -gt 0 ] && { sleep 1; xh_key "$g" "$@"; }
  sleep 6
  g=$(xh_windows "$gpid" | tail -1)
  xh_on_screen "$g" || fail "$name: the game's window is not wholly on the screen"
  stop "$name"
  xh_key "$g" F9
  xh_wait_for 30 xh_ended "$gpid" || fail "$name: the game did not end on F9"
  xh_wait_for 20 xh_viewable "$menu" || fail "$name: the menu did not come back when its game ended"
  top_page
}
play 04-fernel2-window 140 368
# Past the launcher (Return: its ゲーム開始 has the focus) to the game's window.
play 05-kyr4_1-window 145 239 Return
# 終了 ends the menu.
xh_click "$menu" 577 424 1 120
xh_wait_for 20 xh_ended "$menu_pid" || fail "the menu did not end on 終了"

# --- The 2D game on its installed copy, as its shortcut starts it: a new game, the chest
#     north of the start (30 gold, kept in the ring), back and to the record stone west
#     of it, a save in slot 0; then the title's LOAD of that save, and later the main
#     menu's ロード. Each stop's picture is the field, and the gold comes back with it.
fernel2=(--headless --prefix "$prefix" --exe 'C:\Talvero\Gramport Vol.25\Fernel2\Fernel2.exe')
taps() { # FRAME KEY...: a tap of each key, 10 frames apart
  local f=$1 k
  shift
  for k in "$@"; do
    printf '%d +%s\n%d -%s\n' "$f" "$k" $((f + 3)) "$k"
    f=$((f + 10))
  done
}
slot_yes() { taps "$1" Z; taps $(($1 + 10)) DOWN; taps $(($1 + 20)) Z; }
{
  printf '5 +UP\n60 -UP\n'
  taps 70 Z
  printf '90 +Z\n150 -Z\n'
  taps 160 Z
  printf '170 +DOWN\n172 -DOWN\n'
  taps 200 C
  printf '230 +RIGHT\n232 -RIGHT\n'
  taps 260 C
  printf '300 +DOWN\n335 -DOWN\n405 +LEFT\n412 -LEFT\n'
  taps 420 Z
  printf '440 +Z\n500 -Z\n'
  taps 510 Z
  taps 530 DOWN
  taps 550 Z
  slot_yes 580
} >"$scratch/newgame.txt"
"$bin/Fernel2" "${fernel2[@]}" --start-mode 11 --frames 660 --input "$scratch/newgame.txt" \
  --frames-out "$scratch/newgame" --state-out "$scratch/newgame-state.txt" >"$scratch/newgame.log" 2>&1
grep -qx 'var\[1039\] = 30' "$scratch/newgame-state.txt" || fail "the chest's 30 gold are not in the bag"
[ -f "$product/Fernel2/Savedata/save0.sav" ] || fail "the stone saved nothing in the save folder"
# The frames of a headless run kept as stops and checked: FOLDER WHAT FRAME:NAME...
frames() {
  local run=$1 what=$2 f
  shift 2
  for f in "$@"; do
    cp "$run/$(printf 'frame%06d' "${f%%:*}").png" "$shots/${f#*:}.png" || fail "${f#*:}: $what drew no frame ${f%%:*}"
    seen "$shots/${f#*:}.png" || fail "${f#*:}: $what's picture is blank or one colour"
    step "${f#*:}.png"
  done
}
frames "$scratch/newgame" "the 2D game" 250:10-chest-ring 450:11-record-stone 620:12-saved
# Past the logo, the prologue and the build-up to the title's menu, whose LOAD opens the
# slot list; later the main menu (Return), up to ロード, and the slot again.
{
  taps 100 Z
  taps 160 Z
  taps 330 Z
  taps 390 Z
  slot_yes 450
  taps 650 RETURN
  taps 670 UP
  taps 690 Z
  slot_yes 720
} >"$scratch/load.txt"
"$bin/Fernel2" "${fernel2[@]}" --start-mode 10 --frames 830 --input "$scratch/load.txt" \
  --frames-out "$scratch/load" --state-out "$scratch/load-state.txt" >"$scratch/load.log" 2>&1
grep -qx 'var\[1039\] = 30' "$scratch/load-state.txt" || fail "the loaded game has not the saved gold"
frames "$scratch/load" "the 2D game" 400:13-title-load 640:14-loaded 830:15-loaded-again
# The main menu's ロード brings back the field the title's LOAD showed (the same place,
# most of the picture the same but for the flowers that move).
same=$(compare -metric AE -fuzz 5% "$shots/14-loaded.png" "$shots/15-loaded-again.png" null: 2>&1 | cut -d' ' -f1)
[ "${same%.*}" -lt 15000 ] || fail "the field after the main menu's ロード is not the loaded field ($same pixels differ)"

# --- The 3D game on its installed copy: past the launcher (Enter) the room and the party;
#     up onto the rune, a battle on the meadow with its plates, gauges and numbers; won,
#     the room again.
printf '10 +UP\n30 -UP\n' >"$scratch/rune.txt"
"$bin/Kyr4_1" --headless --prefix "$prefix" --exe 'C:\Talvero\Gramport Vol.25\Kyr4_1\Kyr4_1.exe' \
  --dialog '111 key enter' --frames 180 --input "$scratch/rune.txt" --frames-out "$scratch/kyr" \
  >"$scratch/kyr.log" 2>&1 || fail "the 3D game ended with $?"
frames "$scratch/kyr" "the 3D game" 5:16-room 100:17-battle 180:18-room-again
# The battle is not the room; after it, the room is back where the party left it.
differ() { compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
[ "$(differ "$shots/16-room.png" "$shots/17-battle.png")" -gt 150000 ] || fail "no battle showed on the rune"
[ "$(differ "$shots/17-battle.png" "$shots/18-room-again.png")" -gt 150000 ] || fail "the room did not come back after the battle"

# --- The screen saver: settings typed and kept, then the saver itself.
ini=$prefix/drive_c/WINDOWS/FRNQUO.INI
xh_run "$scratch/saver-c.log" "$bin/Frnquo" --prefix "$prefix" /c
saver=$XH_PID
settings=$(xh_window "$saver" "" 30)
[ -n "$settings" ] || fail "Frnquo /c showed no settings"
xh_on_screen "$settings" || fail "the saver's settings are not wholly on the screen"
stop 20-saver-settings "$settings"
# The message edit (70, 25 dialog units) emptied and typed in two lines; OK (10, 95).
xh_click "$settings" 125 57
xh_key "$settings" ctrl+a Delete
xh_type "$settings" "Line one"
xh_key "$settings" ctrl+Return
xh_type "$settings" "Line two"
stop 21-saver-typed "$settings"
xh_click "$settings" 52 152
xh_wait_for 10 xh_ended "$saver" || fail "the saver's settings did not end on OK"
LC_ALL=C grep -aqF "$(printf '=Line one\vLine two\r')" "$ini" || fail "FRNQUO.INI does not hold the typed message"
# Opened again, the settings show what was typed, both lines.
xh_run "$scratch/saver-c2.log" "$bin/Frnquo" --prefix "$prefix" /c
saver=$XH_PID
settings=$(xh_window "$saver" "" 30)
[ -n "$settings" ] || fail "Frnquo /c showed no settings the second time"
stop 22-saver-settings-again "$settings"
same=$(compare -metric AE "$shots/21-saver-typed.png" "$shots/22-saver-settings-again.png" null: 2>&1 | cut -d' ' -f1)
[ "${same%.*}" -lt 400 ] || fail "the settings opened again do not show the typed message ($same pixels differ)"
xh_key "$settings" Escape
xh_wait_for 10 xh_ended "$saver" || fail "the saver's settings did not end on Esc"
xh_run "$scratch/saver-s.log" "$bin/Frnquo" --prefix "$prefix" /s
saver=$XH_PID
full=$(xh_window "$saver" "" 30)
[ -n "$full" ] || fail "Frnquo /s showed no window"
sleep 3
[ "$(xh_geom "$full")" = "0 0 1024 768" ] || fail "the saver does not cover the screen: $(xh_geom "$full")"
stop 23-saver "" 97
xdotool mousemove 500 300 && sleep 0.2 && xdotool mousemove 520 320
xh_wait_for 10 xh_ended "$saver" || fail "the saver did not end when the mouse moved"

# --- The uninstaller, from the folder the menu installed it to, as its shortcut starts it.
links="$prefix/drive_c/WINDOWS/Start Menu/Programs/Gramport Vol.25"
grep -q 'gpuninst' "$links/Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ.lnk" || fail "no shortcut to the uninstaller"
cd "$product" || fail "no product folder"
xh_run "$scratch/uninst.log" "$bin/gpuninst" --prefix "$prefix" --exe 'C:\Talvero\Gramport Vol.25\gpuninst.exe'
uninst=$XH_PID
cd "$scratch" || exit 1
ask=$(xh_window "$uninst" "" 30)
[ -n "$ask" ] || fail "the uninstaller asked nothing"
stop 30-uninstall-ask "$ask" 98
xh_key "$ask" Return
xh_wait_for 20 xh_has_other "$uninst" "$ask" || fail "the uninstaller said nothing when done"
done_box=$(xh_others "$uninst" "$ask" | head -1)
stop 31-uninstalled "$done_box" 98
xh_key "$done_box" Return
xh_wait_for 20 xh_ended "$uninst" || fail "the uninstaller did not end"
[ -e "$prefix/drive_c/Talvero" ] && fail "the uninstaller left $(find "$prefix/drive_c/Talvero" | head -5)"
[ -e "$links" ] && fail "the uninstaller left the Start-menu group"
registry | grep -q 'Gramport25' && fail "the uninstaller left the records: $(registry | grep Gramport25)"
step "all stops seen"
echo ok
