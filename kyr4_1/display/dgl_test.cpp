// The 3D game's display layer: modes and the deferred texts, the primary with its
// back buffer or flip chain, the present with scroll, wrap, edge clearing and line
// offsets, the line wave, slots and the z-buffer, in both 16-bit layouts.
#include "kyr4_1/display/dgl.h"

#include <gtest/gtest.h>

#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgltesting.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/png.h"

using namespace kyr::dgl;

namespace {
// The back buffer's pixel at (x, y) before the present: one value per place.
uint16_t mark(int x, int y) { return uint16_t(1 + x + 640 * (y % 64)); }

// Values run from 1 to 40960, so a marked pixel never equals the 0 of a cleared edge. Rows 64
// apart carry the same values.
void markBack() {
  plat::DDSurface& b = *dglSlots[1].surface;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) setPixel(b, x, y, mark(x, y));
}
}  // namespace

// The 32-bit request fails because enumModes drops deeper modes, and the index 1 counts the kept
// modes from 0.
TEST_P(DglDisplay, ModeListHoldsSixteenBitModesOnly) {
  EXPECT_EQ(dglLayer.modeCount, 3);
  EXPECT_EQ(DGLfindMode(800, 600, 16), 1);
  EXPECT_EQ(DGLfindMode(640, 480, 32), -2);
  EXPECT_EQ(DGLdeferredError(), nullptr);
}

// Runs three starts in a row: a list without the wanted mode, a device that lists no modes, and no
// device at all. Each DGLinit resets the layer, so a text seen afterwards comes from the latest
// start.
TEST(DglDisplayStart, MissingModeAndDeviceLeaveTheirTexts) {
  plat::Sandbox box;
  plat::ddSetModes({{800, 600, 60, 16}, {1024, 768, 60, 16}});
  ASSERT_EQ(DGLinit(DGL_FULLSCREEN), 1);
  EXPECT_EQ(DGLsetScreenMode(640, 480), 0);
  EXPECT_EQ(dglLayer.modeIndex, -2);
  ASSERT_NE(DGLdeferredError(), nullptr);
  EXPECT_STREQ(DGLdeferredError(), "640x480x16 画面モードを使用できません。");
  DGLrelease();

  plat::ddSetFaults(plat::DDFAULT_NO_MODES);
  ASSERT_EQ(DGLinit(DGL_FULLSCREEN), 1);
  // The empty list gives -1, and the search treats it like a list without the mode, so setting the
  // mode fails too.
  EXPECT_EQ(dglLayer.modeCount, -1);
  EXPECT_EQ(DGLsetScreenMode(640, 480), 0);
  DGLrelease();

  plat::ddSetFaults(plat::DDFAULT_NO_DEVICE);
  EXPECT_EQ(DGLinit(DGL_FULLSCREEN | DGL_3DDEVICE | DGL_SECONDARY), 0);
  EXPECT_STREQ(DGLdeferredError(), "Direct Drawを使用できませんでした。");
  // The device never opened, so the memory query answers 0 without asking the platform.
  EXPECT_EQ(DGLgetVideoMemory(), 0u);
}

// The back buffer must share the display's channel masks, since the present copies pixels as they
// are. It lands in system memory because hardwareDevice is not set.
TEST_P(DglDisplay, OffScreenBackBufferInTheDisplaysLayout) {
  EXPECT_FALSE(dglLayer.flags & DGL_FLIPCHAIN);
  plat::DDSurface& b = *dglSlots[1].surface;
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.format.red, GetParam().red);
  EXPECT_TRUE(DGLgetSurfaceCaps(&b) & plat::SCAPS_SYSTEMMEMORY);
  EXPECT_TRUE(DGLgetSurfaceCaps(dglSlots[0].surface.get()) & plat::SCAPS_PRIMARY);
  EXPECT_EQ(DGLgetSurfaceCaps(nullptr), 0u);
}

// The fault makes the off-screen back buffer fail, so DGLcreatePrimary drops the plain primary,
// sets DGL_FLIPCHAIN and succeeds on its second pass.
TEST(DglDisplayStart, FailedBackBufferFallsBackToAFlipChain) {
  plat::Sandbox box;
  plat::ddSetFaults(plat::DDFAULT_BACKBUFFER);
  ASSERT_EQ(DGLinit(DGL_FULLSCREEN | DGL_3DDEVICE), 1);
  ASSERT_EQ(DGLsetScreenMode(640, 480), 1);
  ASSERT_EQ(DGLcreatePrimary(640, 480), 1);
  EXPECT_TRUE(dglLayer.flags & DGL_FLIPCHAIN);
  ASSERT_TRUE(dglSlots[1].surface);
  EXPECT_TRUE(dglSlots[1].surface->caps & plat::SCAPS_BACKBUFFER);
  markBack();
  // Flipping: the scroll has no effect.
  EXPECT_EQ(DGLbltPrimary(3, 5, 7), 1);
  plat::DDSurface& p = *dglSlots[0].surface;
  // With a scroll of 3, 5 applied, pixel 0, 0 would hold another mark; finding its own shows that
  // the flip ignored the offsets.
  EXPECT_EQ(pixel(p, 0, 0), mark(0, 0));
  EXPECT_EQ(pixel(p, 639, 479), mark(639, 479));
  EXPECT_EQ(plat::lastFrame().pixels16[0], mark(0, 0));
  DGLrelease();
}

TEST(DglDisplayStart, FramesOutWritesThe16BitFrameAsPng) {
  plat::Sandbox box;
  plat::Options o;
  o.headless = true;
  o.prefix = box.prefix();
  o.framesOut = box.scratch() + "/frames";
  ASSERT_TRUE(plat::init(o, nullptr));
  plat::ddSetDisplayFormat(plat::kRgb555);
  ASSERT_EQ(DGLinit(DGL_FULLSCREEN), 1);
  ASSERT_EQ(DGLsetScreenMode(640, 480), 1);
  ASSERT_EQ(DGLcreatePrimary(640, 480), 1);
  plat::Rect r{10, 20, 11, 21};
  // In the 555 layout 0x03E0 is green at its full 31, which the picture must show as 255 with no
  // red.
  plat::ddFill(*dglSlots[1].surface, &r, 0x03E0);
  ASSERT_EQ(DGLbltPrimary(0, 0, 0), 1);
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(o.framesOut + "/frame000001.png", png, nullptr));
  // The PNG has three bytes a pixel in rows of 640, so pixel 10, 20 starts at (20 * 640 + 10) * 3
  // and its green is the next byte.
  EXPECT_EQ(png.rgb[(20 * 640 + 10) * 3 + 1], 255);
  EXPECT_EQ(png.rgb[(20 * 640 + 10) * 3], 0);
  EXPECT_EQ(png.rgb[1], 0);
  DGLrelease();
}

TEST_P(DglDisplay, PresentWithScrollWrapAndEdges) {
  struct Case {
    int32_t x, y;
    uint32_t flags;
    int px, py;    // a primary pixel
    int bx, by;    // the back-buffer pixel it shows, or -1: colour 0
  } cases[] = {
      {3, 0, 2, 0, 10, 637, 10},      // wrap x: the left edge shows columns 637-639
      {3, 0, 2, 2, 10, 639, 10},      {3, 0, 2, 3, 10, 0, 10},
      {643, 0, 2, 0, 0, 637, 0},      // wrapped into the width
      {-5, 0, 1, 634, 7, 639, 7},     {-5, 0, 1, 635, 7, -1, 0},  // cleared at the right
      {0, 4, 1, 9, 3, -1, 0},         {0, 4, 1, 9, 4, 9, 0},
      {0, -4, 1, 9, 476, -1, 0},      {0, -4, 1, 9, 475, 9, 479},  // cleared at the bottom
      {3, 2, 6, 0, 0, 637, 478},      // both wraps: the corner too
      {3, 2, 6, 5, 1, 2, 479},        {3, 2, 6, 1, 5, 638, 3},
      {3, 2, 3, 0, 0, -1, 0},         // wrap x, no wrap y: corner and top cleared
      {3, 2, 3, 5, 1, -1, 0},         {3, 2, 3, 1, 5, 638, 3},
      {-3, -2, 1, 638, 479, -1, 0},   // the bottom-right corner cleared
      {2, 0, 0, 0, 0, 0x7FFF, 0},     // no flags: the strip keeps what the primary held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flags " << c.flags << " at " << c.px << "," << c.py);
    markBack();
    plat::DDSurface& p = *dglSlots[0].surface;
    // The primary gets a value of its own before each present, so pixels the present leaves alone
    // can be told from copied and cleared ones.
    plat::ddFill(p, nullptr, 0x7FFF);
    ASSERT_EQ(DGLbltPrimary(c.x, c.y, c.flags), 1);
    // A bx of 0x7FFF stands for an untouched pixel and a negative bx for a cleared one; other
    // values name the back-buffer pixel expected there.
    uint16_t want = c.bx == 0x7FFF ? 0x7FFF : c.bx < 0 ? 0 : mark(c.bx, c.by);
    EXPECT_EQ(pixel(p, c.px, c.py), want);
    // The presented frame is compared as well as the primary, which proves that the copies were
    // made before ddPresent.
    EXPECT_EQ(plat::lastFrame().pixels16[size_t(c.py) * 640 + c.px], want);
  }
}

TEST_P(DglDisplay, LineOffsetsMoveWholePixelsAndClearTheEdge) {
  markBack();
  // Offsets are bytes: 4 moves a line two pixels to the right, -4 two to the left.
  dglLayer.waveOffset[10] = 4;
  dglLayer.waveOffset[11] = -4;
  dglLayer.waveOffset[12] = 100000;  // more than a line: the whole line moves out
  ASSERT_EQ(DGLbltPrimary(0, 0, 0x81), 1);
  plat::DDSurface& p = *dglSlots[0].surface;
  EXPECT_EQ(pixel(p, 0, 10), 0);
  EXPECT_EQ(pixel(p, 1, 10), 0);
  EXPECT_EQ(pixel(p, 2, 10), mark(0, 10));
  EXPECT_EQ(pixel(p, 0, 11), mark(2, 11));
  EXPECT_EQ(pixel(p, 637, 11), mark(639, 11));
  EXPECT_EQ(pixel(p, 638, 11), 0);
  // The offset 100000 is cut to one pitch, so no pixel survives and the whole line is cleared, its
  // last pixel included.
  EXPECT_EQ(pixel(p, 639, 12), 0);
  EXPECT_EQ(pixel(p, 5, 13), mark(5, 13));
  // Without flag 1 the uncovered bytes keep what they held.
  markBack();
  // The marks had to be written again because the first present moved the lines inside the back
  // buffer. Now pixel 0 keeps its own mark and pixel 2 holds a copy of it.
  ASSERT_EQ(DGLbltPrimary(0, 0, 0x80), 1);
  EXPECT_EQ(pixel(p, 0, 10), mark(0, 10));
  EXPECT_EQ(pixel(p, 2, 10), mark(0, 10));
}

TEST_P(DglDisplay, LineWaveRatesAccumulateAndWrap) {
  // Without a random part the rate is 1 * 65536, one pixel a step. One step gives offset 2 in
  // bytes, and three more bring the accumulator to 4 * 65536 and the offset to 8.
  DGLlineWave(16, 1, 0);
  EXPECT_EQ(dglLayer.waveRate[0], 65536);
  DGLlineWave(17, 1, 0);
  EXPECT_EQ(dglLayer.waveOffset[479], 2);
  DGLlineWave(17, 3, 0);
  EXPECT_EQ(dglLayer.waveOffset[0], 8);
  DGLlineWave(5, 1, 1);  // other operations change nothing
  EXPECT_EQ(dglLayer.waveOffset[0], 8);
  // Operation 0 clears offsets but not rates, so the zero-rate check below first sets new rates,
  // which also restarts the accumulators.
  DGLlineWave(0, 0, 0);
  EXPECT_EQ(dglLayer.waveOffset[0], 0);
  // A zero rate leaves every offset 0.
  DGLlineWave(16, 0, 0);
  DGLlineWave(17, 5, 0);
  EXPECT_EQ(dglLayer.waveOffset[100], 0);
  // Script values far out of range wrap as 32-bit values.
  DGLlineWave(16, 0x7FFFFFFF, 0x7FFFFFFF);
  DGLlineWave(17, -0x7FFFFFFF, 0);
  // The values themselves depend on the random part, so the test checks what holds for them all:
  // an offset is a whole number of two-byte pixels.
  for (int i = 0; i < kWaveLines; i++) EXPECT_EQ(dglLayer.waveOffset[i] % 2, 0);
}

TEST_P(DglDisplay, ReleaseAllKeepsThePrimaryBackBufferAndAttachedZBuffer) {
  plat::DDSurface& b = *dglSlots[1].surface;
  dglSlots[2].surface = plat::ddCreateZBuffer(640, 480, 16, plat::SCAPS_SYSTEMMEMORY);
  // The z-buffer now has two holders, slot 2 and the back buffer, so releasing the slot does not
  // destroy it.
  ASSERT_TRUE(plat::ddAttachZBuffer(b, dglSlots[2].surface));
  ASSERT_EQ(DGLcreateSurface(40, 32, 16, DGL_SURF_VIDEO), 1);
  EXPECT_TRUE(dglSlots[40].surface->caps & plat::SCAPS_VIDEOMEMORY);
  EXPECT_EQ(DGLreleaseSurface(-1), 1);
  EXPECT_TRUE(dglSlots[0].surface);
  EXPECT_TRUE(dglSlots[1].surface);
  EXPECT_FALSE(dglSlots[2].surface);
  EXPECT_FALSE(dglSlots[40].surface);
  // Clearing a slot resets its contents but keeps its number.
  EXPECT_EQ(dglSlots[40].number, 40);
  // The back buffer's hold keeps the z-buffer working.
  ASSERT_TRUE(b.zbuffer);
  EXPECT_EQ(b.zbuffer->zMask, 0xFFFFu);
  plat::DDLock lk;
  // Locking and writing a byte shows that the memory is still there, not just the reference.
  ASSERT_EQ(plat::ddLock(*b.zbuffer, &lk), plat::DDResult::Ok);
  lk.bits[0] = 1;
  plat::ddUnlock(*b.zbuffer);
  EXPECT_TRUE(plat::ddDetachZBuffer(b));
  // Slot numbers from scripts are checked.
  EXPECT_EQ(DGLreleaseSurface(128), 0);
  EXPECT_EQ(DGLcreateSurface(-3, 8, 8, 0), 0);
  // The slot is valid here; the width is what the creation refuses, and the slot stays empty.
  EXPECT_EQ(DGLcreateSurface(41, 4097, 8, 0), 0);
  EXPECT_FALSE(dglSlots[41].surface);
}

TEST_P(DglDisplay, PalettizedSurfaceHasAPalette) {
  ASSERT_EQ(DGLcreateSurface(35, 30, 4, DGL_SURF_PALETTIZED), 1);
  plat::DDSurface& s = *dglSlots[35].surface;
  EXPECT_TRUE(s.format.palettized);
  // Rows are padded: 30 pixels of one byte each take 32 bytes, so code must step by pitch and not
  // by width.
  EXPECT_EQ(s.pitch, 32);
  ASSERT_TRUE(s.palette);
  EXPECT_EQ(s.palette->count, 256);
  plat::DDPaletteRef small = plat::ddCreatePalette(16);
  plat::PaletteEntry e[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  EXPECT_TRUE(plat::ddSetPaletteEntries(*small, 14, 2, e));
  // Entries 15 and 16 would pass the end of a 16-entry palette. The whole write is refused, so
  // entry 15 keeps the red of 4 from the call before.
  EXPECT_FALSE(plat::ddSetPaletteEntries(*small, 15, 2, e));
  plat::PaletteEntry out[3];
  plat::ddGetPaletteEntries(*small, 15, 3, out);
  EXPECT_EQ(out[0].red, 4);
  EXPECT_EQ(out[1].red, 0);  // past 16 entries: black
}

TEST_P(DglDisplay, PresentKeepsMasksAndWidensChannels) {
  plat::DDSurface& b = *dglSlots[1].surface;
  const plat::PixelFormat& f = GetParam();
  plat::Rect r{0, 0, 1, 1};
  // Masking blue with itself shifted right clears its top bit, giving 01111 whether blue sits at
  // the low or the high end of the pixel. Red is at its maximum and green at 0.
  plat::ddFill(b, &r, f.red | (f.blue & (f.blue >> 1)));
  ASSERT_EQ(DGLbltPrimary(0, 0, 0), 1);
  const plat::Frame& fr = plat::lastFrame();
  EXPECT_EQ(fr.masks[0], f.red);
  EXPECT_EQ(fr.masks[1], f.green);
  EXPECT_EQ(fr.rgb[0], 255);
  EXPECT_EQ(fr.rgb[1], 0);
  // Blue 01111 widens to 01111011.
  EXPECT_EQ(fr.rgb[2], 0x7B);
}

TEST_P(DglDisplay, ClearScreenPresentsTheFillWithTheStartingOptions) {
  markBack();
  EXPECT_EQ(DGLclearScreen(), 1);
  // The starting options are no displacement with flag 1, so the fill reaches the primary
  // unshifted. The back buffer holds it too, ready for the next frame.
  EXPECT_EQ(pixel(*dglSlots[0].surface, 100, 100), 0x0010);
  EXPECT_EQ(pixel(*dglSlots[1].surface, 639, 479), 0x0010);
  // Displacing by 2 uncovers columns 0 and 1, which flag 1 clears to 0, and the fill begins at
  // column 2.
  DGLsetPresentOptions([](int32_t* x, int32_t* y, uint32_t* flags) { *x = 2, *y = 0, *flags = 1; });
  DGLclearScreen();
  EXPECT_EQ(pixel(*dglSlots[0].surface, 1, 10), 0);
  EXPECT_EQ(pixel(*dglSlots[0].surface, 2, 10), 0x0010);
  // The reader is a global that DGLinit does not reset, so it is taken out here to keep it from
  // later tests.
  DGLsetPresentOptions(nullptr);
}

TEST_P(DglDisplay, VideoMemoryCheckShowsItsTextOnceBelowTheNeed) {
  EXPECT_GE(DGLcheckVideoMemory(1966080, "few"), 1966080u);
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  // 1048576 bytes is less than the 1966080 asked for, so the box appears, and the call still
  // returns the real total.
  plat::ddSetVideoMemory(1u << 20);
  EXPECT_EQ(DGLcheckVideoMemory(1966080, "few"), 1u << 20);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "Kyrmarch4First");
}

TEST_P(DglDisplay, PresentWithoutBackBufferFails) {
  // Emptying slot 1 is enough: the present checks both surfaces before it touches either.
  dglSlots[1].surface.reset();
  EXPECT_EQ(DGLbltPrimary(0, 0, 0), 0);
}

// Runs each parameterized test once per layout: 565, 555 with red on top and 555 with blue on top.
INSTANTIATE_TEST_SUITE_P(Layouts, DglDisplay, testing::Values(plat::kRgb565, plat::kRgb555, plat::kBgr555),
                         layoutName);
