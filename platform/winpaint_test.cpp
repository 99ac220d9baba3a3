// Outer sizes, placement, the system menu, painting by invalid rectangles, frames a
// program counts, the window image written per frame, and the keyboard subtype.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backend/headless/headless_keyboard.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/window.h"

using namespace plat;

namespace {

// The update rectangle of each WM_PAINT that paintProc handled, in order. captioned() empties it,
// so a test counts only its own paints.
std::vector<WinRect> gPainted;

// Keeps the rectangle beginPaint reports, then ends the paint so that the same area is not asked
// for again. Everything else takes the default handling.
LResult paintProc(Hwnd w, uint32_t m, WParam wp, LParam lp) {
  if (m == WM_PAINT) {
    PaintStruct ps;
    beginPaint(w, ps);
    gPainted.push_back(ps.paint);
    endPaint(w, ps);
    return 0;
  }
  return defWindowProc(w, m, wp, lp);
}

// Makes a window whose client area is 640x480 whatever the frame size is: adjustWindowRect grows
// the client rectangle to the outer one, and its width and height go to createWindow. Without
// WS_VISIBLE it starts hidden. A test that sets the frame size must do so before calling this.
Hwnd captioned(int x = 10, int y = 20) {
  gPainted.clear();
  WindowClass c;
  c.name = "PAINT_TEST";
  c.proc = paintProc;
  registerClass(c);
  const uint32_t style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  WinRect r{0, 0, 640, 480};
  adjustWindowRect(r, style);
  return createWindow(0, "PAINT_TEST", "t", style, x, y, r.right - r.left, r.bottom - r.top, Hwnd::None);
}

bool same(const WinRect& a, const WinRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(WinPaint, OuterSizesPlacementAndTheSystemMenu) {
  Sandbox sb;
  WinRect r{0, 0, 640, 480};
  adjustWindowRect(r, WS_POPUP);
  EXPECT_TRUE(same(r, {0, 0, 640, 480}));
  headless::setFrameSize(4, 20);
  // r is still the plain client rectangle, as the popup style added nothing. A border of 4 goes on
  // every side and the caption of 20 on top: the top is 0 - 4 - 20 = -24, the bottom 480 + 4 =
  // 484.
  adjustWindowRect(r, WS_CAPTION | WS_SYSMENU);
  EXPECT_TRUE(same(r, {-4, -24, 644, 484}));
  Hwnd w = captioned(10, 20);
  EXPECT_TRUE(same(windowRect(w), {10, 20, 10 + 648, 20 + 508}));
  WindowPlacement p;
  ASSERT_TRUE(getWindowPlacement(w, p));
  EXPECT_EQ(p.showCmd, SW_HIDE);
  // The same outer size, 648x508, at a new place, so only the position and the visibility change.
  p.normalPosition = {100, 50, 748, 558};
  p.showCmd = SW_SHOWNA;
  ASSERT_TRUE(setWindowPlacement(w, p));
  EXPECT_TRUE(isWindowVisible(w));
  EXPECT_TRUE(same(windowRect(w), {100, 50, 748, 558}));
  EXPECT_TRUE(greySystemMenuItem(w, 4));
  EXPECT_EQ(greyedSystemMenuItems(w), std::vector<int>{4});
  EXPECT_FALSE(getWindowPlacement(Hwnd(999), p));
  // Asked about no window it gives the topmost top-level one; asked about w, which has no
  // children, it gives none.
  EXPECT_EQ(topWindow(Hwnd::None), w);
  EXPECT_EQ(topWindow(w), Hwnd::None);
}

TEST(WinPaint, InvalidRectanglesAndPaintMessages) {
  Sandbox sb;
  Hwnd w = captioned();
  updateWindow(w);  // nothing invalid: no paint
  EXPECT_TRUE(gPainted.empty());
  WinRect a{10, 10, 20, 20}, b{100, 5, 700, 15};
  invalidateRect(w, &a);
  invalidateRect(w, &b);  // the union, clipped to the client area
  updateWindow(w);
  ASSERT_EQ(gPainted.size(), 1u);
  // Left is min(10, 100), top min(10, 5), bottom max(20, 15); the right edge, 700, is cut to the
  // client width of 640.
  EXPECT_TRUE(same(gPainted[0], {10, 5, 640, 20}));
  // The paint above validated the area, so a second update has nothing to send.
  updateWindow(w);
  EXPECT_EQ(gPainted.size(), 1u);
  // A null rectangle stands for the whole client area. This paint goes through the queue, where
  // updateWindow called the procedure directly.
  invalidateRect(w, nullptr);
  Msg m;
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(WM_PAINT));
  dispatchMessage(m);
  EXPECT_TRUE(same(gPainted[1], {0, 0, 640, 480}));
  EXPECT_FALSE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
}

// Headless options that keep the sandbox's own prefix and send the frame images to a folder in its
// scratch space.
static Options framesOutOptions(const Sandbox& sb) {
  Options o;
  o.headless = true;
  o.prefix = sb.prefix();
  o.framesOut = sb.scratch() + "/frames";
  return o;
}

TEST(WinPaint, ProgramFramesEndARunAndTheWindowImageIsWrittenPerFrame) {
  Sandbox sb;
  Options o = framesOutOptions(sb);
  ASSERT_TRUE(init(o, nullptr));
  Hwnd w = captioned();
  showWindow(w, SW_SHOW);
  // Nothing is presented here, so the two countProgramFrame calls alone must use up the limit and
  // bring the WM_CLOSE checked below.
  setFrameLimit(2);
  GdiDc* dc = getWindowDc(w);
  moveTo(dc, 0, 0);
  lineTo(dc, 5, 0);  // copies into the image: one PNG at the boundary
  frameBoundary();
  countProgramFrame();
  frameBoundary();  // nothing copied: none written
  countProgramFrame();
  frameBoundary();
  releaseWindowDc(dc);
  std::string png;
  EXPECT_TRUE(readHostFile(o.framesOut + "/window000001.png", png));
  EXPECT_FALSE(readHostFile(o.framesOut + "/window000002.png", png));
  Msg m;
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(WM_CLOSE));
  shutdown();
}

TEST(WinPaint, KeyboardSubtypeIsASetting) {
  Sandbox sb;
  // A value inherited from the environment would hide the defaults. Query 0 is the keyboard type,
  // 1 the subtype, 2 the number of function keys.
  unsetenv("GP25_KEYBOARD_SUBTYPE");
  EXPECT_EQ(getKeyboardType(0), 4);
  EXPECT_EQ(getKeyboardType(1), 0);
  EXPECT_EQ(getKeyboardType(2), 12);
  // The variable is read at the query, with no new init, and its 0x prefix is understood.
  setenv("GP25_KEYBOARD_SUBTYPE", "0xD01", 1);
  EXPECT_EQ(getKeyboardType(1), 0xD01);
  unsetenv("GP25_KEYBOARD_SUBTYPE");
  headless::setKeyboardSubtype(0x100);
  EXPECT_EQ(getKeyboardType(1), 0x100);
}

TEST(WinPaint, CdRomDrivesAreReadOnly) {
  Sandbox first;
  std::string disc = first.scratch() + "/disc";
  ASSERT_TRUE(writeHostFile(disc + "/a.txt", "a"));
  // The host folder appears as drive D:. The first sandbox owns it and, being declared earlier, is
  // destroyed after this one.
  Sandbox sb({disc});
  EXPECT_FALSE(createFolder("D:\\new"));
  EXPECT_EQ(fileCreate("D:\\b.txt"), nullptr);
  EXPECT_FALSE(writeFileReplacing("D:\\a.txt", "b", 1));
  EXPECT_FALSE(copyFile("D:\\a.txt", "D:\\c.txt", false));
  EXPECT_FALSE(deleteFile("D:\\a.txt"));
  std::string kept;
  // Read by its host path, so the check does not depend on the drive that refused the changes.
  EXPECT_TRUE(readHostFile(disc + "/a.txt", kept));
  EXPECT_EQ(kept, "a");
}

// A second top-level window's image is written under its class name, at its own size.
TEST(WinPaint, ASecondWindowsImageIsWrittenUnderItsClassName) {
  Sandbox sb;
  Options o = framesOutOptions(sb);
  ASSERT_TRUE(init(o, nullptr));
  // Takes the place of the main window, so the next one is a second top-level window. Nothing is
  // drawn in it, hence no window000001.png.
  captioned();
  WindowClass c;
  c.name = "GPinst";
  c.proc = defWindowProc;
  ASSERT_TRUE(registerClass(c));
  Hwnd w = createWindow(0, "GPinst", "x", WS_VISIBLE | WS_CAPTION, 0, 0, 326, 262, Hwnd::None);
  // The PNG takes its size from here, not from the outer 326x262 given at creation.
  setWindowImageSize(w, 320, 240);
  GdiDc* dc = getWindowDc(w);
  moveTo(dc, 0, 0);
  lineTo(dc, 5, 0);
  frameBoundary();
  releaseWindowDc(dc);
  PngImage png;
  ASSERT_TRUE(readPng(o.framesOut + "/GPinst000001.png", png, nullptr));
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 240);
  std::string bytes;
  EXPECT_FALSE(readHostFile(o.framesOut + "/window000001.png", bytes));
  shutdown();
}
