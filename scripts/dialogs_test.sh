#!/usr/bin/env bash
# Boxes and dialogs of the programs in real windows, in an X server of the test's own,
# without a window manager or with openbox (wm): the DirectX set-up's long cancel box
# wholly on the screen and answered by a click on its button (and by Return); typing
# into the screen saver's message edit, a line break too, seen in its window and kept in
# FRNQUO.INI; the font dialog's colour list scrolled by its scroll bar; the 3D game's
# mode box opening its list on a click and on Down, and a choice taken from it.
#   dialogs_test.sh BUILD_DIR HEADLESS_ONLY(0|1) [wm]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
if [ "${2:-0}" = 1 ]; then
  echo "SKIP: a headless-only build (GP25_HEADLESS_ONLY) has no window for these tests"
  exit 77
fi
mode=nowm
[ "${3:-}" = wm ] && mode=wm
bin=$build/bin
if [ ! -f "$root/scripts/xharness.sh" ]; then
  echo "SKIP: scripts/xharness.sh, the X test harness these tests drive the windows with, is not in this tree"
  exit 77
fi
. "$root/scripts/xharness.sh"
if [ "$mode" = wm ]; then xh_start --wm --screen 1024x768; else xh_start --screen 1024x768; fi
# Without a window manager a box or dialog draws its own caption bar above its client area.
cap=18
[ "$mode" = wm ] && cap=0
work=$XH_DIR/work
mkdir -p "$work"
# The window system's libraries keep memory to the end: no leak report at the programs' exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
failed=0
fail() {
  echo "FAIL ($mode): $*"
  failed=1
  [ -n "${GP25_KEEP_SHOTS:-}" ] && xh_shot "$GP25_KEEP_SHOTS/fail-$(date +%s%N).png"
}
"$bin/disctool" disc "$work/disc" >"$work/disc.log" 2>&1 || { echo "FAIL: the sample disc"; exit 1; }

# The first viewable window of PID that is none of the ones named (waits up to 20 s).
other_window() {
  local pid=$1 i id skip
  shift
  for i in $(seq 200); do
    for id in $(xh_windows "$pid"); do
      skip=0
      for s in "$@"; do [ "$id" = "$s" ] && skip=1; done
      [ $skip -eq 0 ] && { echo "$id"; return 0; }
    done
    xh_alive "$pid" || return 0
    sleep 0.1
  done
}

# Whether the window, its manager's frame included, lies wholly on the screen, well
# narrower than it.
on_screen() {
  local x y w h l r t b sw sh
  read -r x y w h <<<"$(xh_geom "$1")"
  read -r l r t b <<<"$(xh_frame "$1")"
  read -r sw sh <<<"$(xh_screen)"
  echo "window $x,$y ${w}x$h frame $l $r $t $b on ${sw}x$sh"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$sw" ] && [ $((y + h + b)) -le "$sh" ] &&
    [ $((w * 4)) -le $((sw * 3)) ]
}

# Rows of text in a rectangle of a window: bands of pixel rows with more than two dark
# pixels (a caret alone is one a row).
text_rows() {
  local gx gy
  read -r gx gy _ _ <<<"$(xh_geom "$1")"
  import -window root -crop "${4}x${5}+$((gx + $2))+$((gy + $3))" +repage -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
d = sys.stdin.buffer.read()
parts = d.split(b"\n", 3)
w, h = map(int, parts[1].split())
p = parts[3]
bands, inside = 0, False
for y in range(h):
    dark = sum(1 for x in range(w) if max(p[(y * w + x) * 3:(y * w + x) * 3 + 3]) < 64)
    if dark > 2 and not inside:
        bands += 1
    inside = dark > 2
print(bands)'
}

# Whether the rectangle shows N rows of text (or at least, with a trailing +).
rows_are() { local want=$6 got; got=$(text_rows "$1" "$2" "$3" "$4" "$5"); [ "${want%+}" = "$want" ] && [ "$got" -eq "$want" ] || { [ "${want%+}" != "$want" ] && [ "$got" -ge "${want%+}" ]; }; }

# 1. The DirectX set-up's cancel box: the set-up dialog's "ｷｬﾝｾﾙ" (172, 128 dialog units)
#    brings it up; its one button sits centred at its foot.
for answer in click Return; do
  GP25_LANGID=0x411 xh_run "$work/menu-$answer.log" "$bin/GPmenu" --prefix "$work/prefix" --disc "$work/disc" \
    --flow directx
  menu=$XH_PID
  main=$(xh_window "$menu" '^Gramport menu')
  dlg=$(xh_window "$menu" '^Direct X  Setup$')
  if [ -z "$main" ] || [ -z "$dlg" ]; then
    fail "the menu's set-up dialog did not show: $(for w in $(xh_windows "$menu"); do echo -n "[$(xh_title "$w")] "; done)"
    continue
  fi
  xh_click "$dlg" 303 $((204 + cap))
  box=$(other_window "$menu" "$main" "$dlg")
  if [ -z "$box" ]; then
    fail "no cancel box"
    continue
  fi
  on_screen "$box" || fail "the cancel box is not wholly on the screen"
  read -r _ _ bw bh <<<"$(xh_geom "$box")"
  xh_wait_for 5 rows_are "$box" 56 $((12 + cap)) $((bw - 68)) $((bh - 64 - cap)) 2+ || fail "the box's text is not wrapped"
  if [ $answer = click ]; then xh_click "$box" $((bw / 2)) $((bh - 23)); else xh_key "$box" Return; fi
  xh_gone "$box" || fail "the box stayed after $answer"
  xh_alive "$menu" || fail "the menu ended with the box"
  kill -9 "$menu" 2>/dev/null
  wait "$menu" 2>/dev/null
done

# 2. The saver's settings: the message edit (70, 25 dialog units) takes a click, the
#    cursor keys and typing; the text wraps in it and OK (10, 95) writes it.
xh_run "$work/frnquo.log" "$bin/Frnquo" --prefix "$work/prefix" /c
saver=$XH_PID
dlg=$(xh_window "$saver" 'スクリーンセーバーの設定')
if [ -z "$dlg" ]; then
  fail "the saver's settings did not show"
else
  xh_click "$dlg" 125 $((57 + cap))
  xh_key "$dlg" ctrl+a Delete
  xh_wait_for 5 rows_are "$dlg" 107 $((40 + cap)) 160 70 0 || fail "the emptied edit still shows text"
  xh_type "$dlg" "Quorra walks"
  xh_key "$dlg" Left Left Left Left Left
  xh_type "$dlg" "still "
  xh_key "$dlg" ctrl+End
  xh_type "$dlg" " on and on across the wide field"
  xh_key "$dlg" ctrl+Return
  xh_type "$dlg" "and back"
  xh_wait_for 5 rows_are "$dlg" 107 $((40 + cap)) 160 70 3+ || fail "the typed text is not shown wrapped"
  xh_shot "$work/saver-edit.png" "$dlg"
  xh_click "$dlg" 52 $((152 + cap))
  xh_gone "$dlg" || fail "OK did not close the saver's settings"
  # The line break is kept in the message's own line of the file.
  LC_ALL=C grep -aqF "$(printf '=Quorra still walks on and on across the wide field\vand back\r')" \
    "$work/prefix/drive_c/WINDOWS/FRNQUO.INI" || fail "FRNQUO.INI does not hold the typed message"
fi

# 2b. The font dialog's colour list (7, 50 dialog units) opens above its box with a
#     scroll bar; its up arrow, clicked until the first colour shows, and a click on
#     that colour take black, which OK writes at once.
xh_run "$work/frnquo-font.log" "$bin/Frnquo" --prefix "$work/prefix" /c
saver=$XH_PID
dlg=$(xh_window "$saver" 'スクリーンセーバーの設定')
[ -n "$dlg" ] && xh_click "$dlg" 52 $((115 + cap))
font=$(xh_window "$saver" '^フォント$')
if [ -z "$font" ]; then
  fail "the font dialog did not show"
else
  xh_click "$font" 60 $((85 + cap))
  for i in $(seq 12); do xh_click "$font" 150 $((17 + cap)); done
  xh_shot "$work/font-colours.png" "$font"
  xh_click "$font" 60 $((17 + cap))
  xh_click "$font" 257 $((20 + cap))
  xh_gone "$font" || fail "OK did not close the font dialog"
  black() { LC_ALL=C grep -aqF "$(printf 'テキストカラー　　　=0\r' | iconv -f utf-8 -t cp932)" "$work/prefix/drive_c/WINDOWS/FRNQUO.INI"; }
  xh_wait_for 5 black || fail "the colour taken through the list's scroll bar is not black"
  xh_click "$dlg" 142 $((152 + cap))
  xh_gone "$dlg" || fail "Cancel did not close the saver's settings"
fi

# 3. The 3D game's mode box (14, 14 dialog units, its list below it): a click opens the
#    list, Down and Return take "手動設定"; Down on the closed box opens it again, Esc
#    closes it; OK keeps the choice.
xh_run "$work/kyr.log" "$bin/Kyr4_1" --prefix "$work/prefix" --disc "$work/disc" --windowed
kyr=$XH_PID
launcher=$(xh_window "$kyr" '^Kyrmarch4$')
[ -n "$launcher" ] && xh_click "$launcher" 210 $((192 + cap))
settings=$(xh_window "$kyr" 'グラフィック設定')
list_pixel() { xh_pixel "$settings" 100 $((62 + cap)); }
list_open() { local p; p=$(list_pixel); [ "$p" = "255 255 255" ] || [ "$p" = "0 0 128" ] || [ "$p" = "0 0 0" ]; }
list_closed() { [ "$(list_pixel)" = "192 192 192" ]; }
if [ -z "$settings" ]; then
  fail "the 3D settings did not show"
else
  xh_wait_for 5 list_closed || fail "the list shows before it is opened: $(list_pixel)"
  xh_click "$settings" 60 $((30 + cap))
  xh_wait_for 5 list_open || fail "a click did not open the mode list"
  xh_key "$settings" Down Return
  xh_wait_for 5 list_closed || fail "Return did not close the mode list"
  xh_key "$settings" Down
  xh_wait_for 5 list_open || fail "Down did not open the mode list"
  xh_key "$settings" Escape
  xh_wait_for 5 list_closed || fail "Esc did not close the mode list"
  xh_shot "$work/kyr-settings.png" "$settings"
  xh_click "$settings" 210 $((142 + cap))
  xh_gone "$settings" || fail "OK did not close the 3D settings"
  xh_key "$launcher" Escape
  xh_wait_end "$kyr" >/dev/null
  "$bin/disctool" --prefix "$work/prefix" reg get 'HKCU\Software\Talvero\Gramport25\Kyr4_1\GraphicBoardOption' BoardNo \
    >"$work/board.txt" 2>&1
  grep -q '1' "$work/board.txt" || fail "the manual mode was not kept: $(cat "$work/board.txt")"
fi

if [ $failed -ne 0 ]; then
  [ -n "${GP25_KEEP_SHOTS:-}" ] && cp -r "$work" "$GP25_KEEP_SHOTS/"
  for f in "$work"/*.log; do
    echo "--- $f"
    tail -20 "$f"
  done
  exit 1
fi
echo "ok ($mode)"
