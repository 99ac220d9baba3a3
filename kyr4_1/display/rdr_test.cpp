// The display start-up over the 3D device list: which device is chosen, the z-buffer
// depth, the alpha and transparency modes, the viewport, the projection and release.
#include "kyr4_1/display/rdr.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/tex.h"
#include "platform/backend/headless/headless_display.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/testing.h"

using namespace kyr::rdr;
using plat::D3DDeviceDesc;

namespace {

// Fills in what the device choice compares; tests set depths and caps on the result where they
// matter.
D3DDeviceDesc device(const char* name, bool hw, bool mono = false, uint8_t id = 0) {
  D3DDeviceDesc d;
  d.name = name;
  d.hardware = hw;
  d.mono = mono;
  d.guid.bytes[0] = id;
  return d;
}
// The choice knows this device by its guid, not by its name.
D3DDeviceDesc mmx() {
  D3DDeviceDesc d = device("MMX Emulation", false);
  d.guid = plat::kD3DMmxDevice;
  return d;
}

// Display state, device list and debug log outlive a test, so each one starts from a reset and
// ends by releasing the device before the next reset. Some tests release by themselves, so a
// second release has to work too.
class Rdr : public testing::Test {
 protected:
  plat::Sandbox box;
  void SetUp() override {
    RDRreset();
    plat::d3dResetDevices();
    plat::clearDebugLog();
  }
  void TearDown() override {
    RDRreleaseDevice();
    plat::d3dResetDevices();
    RDRreset();
  }
  // RDRinitDisplay does not use its window argument, so none is passed.
  int start() { return RDRinitDisplay(plat::Hwnd::None, 640, 480, kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE); }
};

}  // namespace

// Checks the choice through RDRenumDevices alone, without opening a display. chosen counts from 1,
// as rdrState.current does, so the matching list entry is at chosen - 1.
TEST_F(Rdr, DeviceChoiceFavoursHardwareColourAndMmx) {
  struct Case {
    std::vector<D3DDeviceDesc> list;
    int chosen, count;
  } cases[] = {
      {{device("Ramp", false, true), device("RGB", false), mmx(), device("HAL", true)}, 4, 4},
      {{device("HAL", true), device("Ramp", false, true), device("RGB", false), mmx()}, 1, 4},
      {{device("Ramp", false, true), device("RGB", false), mmx()}, 3, 3},
      {{mmx(), device("RGB", false), device("Ramp", false, true)}, 1, 3},
      {{device("Ramp", false, true), device("RGB", false)}, 2, 2},
      {{device("HAL mono", true, true), device("HAL", true)}, 2, 2},
      {{device("HAL", true), device("HAL 2", true)}, 1, 2},
      // A fifth device ends the list: four entries, the count never past 4.
      {{device("A", false), device("B", false), device("C", false), device("D", false), device("E", true)}, 1, 4},
  };
  for (const Case& c : cases) {
    // Without this, rdrState.listed would make RDRenumDevices answer from the previous case's
    // list.
    RDRreset();
    plat::d3dSetDevices(c.list);
    EXPECT_EQ(RDRenumDevices(), 1);
    EXPECT_EQ(rdrState.current, c.chosen) << c.list[0].name;
    EXPECT_EQ(rdrState.count, c.count);
    EXPECT_STREQ(rdrDevices[c.chosen].name, c.list[size_t(c.chosen - 1)].name.c_str());
    EXPECT_EQ(rdrDevices[c.chosen].hardware, c.list[size_t(c.chosen - 1)].hardware ? 1u : 0u);
  }
  RDRreset();
  plat::d3dSetDevices({});
  EXPECT_EQ(RDRenumDevices(), 0);
  // With no device the start-up stops at RDRenumDevices, before it asks for a screen mode or a
  // surface.
  EXPECT_EQ(start(), 0);
}

// Each case offers a set of depths and names the deepest, with a mask of that many low bits: 24
// bits give 0xFFFFFF.
TEST_F(Rdr, ZBufferTakesTheDeepestDepth) {
  struct Case {
    uint32_t depths;
    int bits;
    uint32_t mask;
  } cases[] = {{plat::D3DZ_16, 16, 0xFFFF},
               {plat::D3DZ_16 | plat::D3DZ_24, 24, 0xFFFFFF},
               {plat::D3DZ_8 | plat::D3DZ_16 | plat::D3DZ_24 | plat::D3DZ_32, 32, 0xFFFFFFFF},
               {plat::D3DZ_8, 8, 0xFF}};
  for (const Case& c : cases) {
    RDRreleaseDevice();
    RDRreset();
    D3DDeviceDesc d = device("HAL", true);
    d.zDepths = c.depths;
    plat::d3dSetDevices({d});
    ASSERT_EQ(start(), 1);
    plat::DDSurfaceRef z = kyr::dgl::dglSlots[2].surface;
    ASSERT_TRUE(z);
    EXPECT_EQ(z->zBits, c.bits);
    EXPECT_EQ(z->zMask, c.mask);
    // Filling slot 2 is not enough: the z-buffer must also be attached to the back buffer.
    EXPECT_EQ(kyr::dgl::dglSlots[1].surface->zbuffer, z);
    EXPECT_TRUE(z->caps & plat::SCAPS_VIDEOMEMORY);
  }
  // None of the four depths: start-up fails with a diagnostic.
  RDRreleaseDevice();
  RDRreset();
  D3DDeviceDesc none = device("HAL", true);
  none.zDepths = 0;
  plat::d3dSetDevices({none});
  EXPECT_EQ(start(), 0);
  // RDRinitDisplay clears ready first, and the missing z-buffer makes RDRcreateDevice return
  // before setting it again.
  EXPECT_EQ(rdrState.ready, 0);
  EXPECT_TRUE(plat::debugLogHas("RDRcreateZBuffer : the 3D device offers no z-buffer depth"));
}

// Rows with board 0 must ignore the incoming modes: the first brings alpha 2, but without alpha
// textures 0 comes out, with blend 3. Rows with board 1 keep the incoming modes even where the
// caps lack them, as the last does with alpha 2.
TEST_F(Rdr, AlphaAndTransparencyModes) {
  using namespace plat;
  struct Case {
    int board, alphaIn, transIn;
    uint32_t texCaps, blendCaps;
    int alpha, trans, blend;
  } cases[] = {
      {0, 2, 0, 0, D3DPTBLENDCAPS_MODULATEALPHA, 0, 1, 3},  // no alpha, no transparency
      {0, 0, 1, D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY, D3DPTBLENDCAPS_MODULATEALPHA, 2, 0, 4},
      {0, 0, 0, D3DPTEXTURECAPS_ALPHA, D3DPTBLENDCAPS_DECALALPHA, 1, 1, 3},
      {1, 0, 0, 0, 0, 0, 0, 4},  // manual: alpha 0 keeps the blend of 4
      {1, 1, 1, D3DPTEXTURECAPS_ALPHA, D3DPTBLENDCAPS_MODULATEALPHA, 1, 1, 3},
      {1, 2, 0, 0, 0, 2, 0, 4},
  };
  for (const Case& c : cases) {
    RDRreleaseDevice();
    RDRreset();
    D3DDeviceDesc d = device("HAL", true);
    d.textureCaps = c.texCaps;
    d.blendCaps = c.blendCaps;
    d3dSetDevices({d});
    // Set after RDRreset and before start, which reads them and writes the outcome back.
    rdrSettings.boardNo = c.board, rdrSettings.alphaMode = c.alphaIn, rdrSettings.transparencyMode = c.transIn;
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(rdrSettings.alphaMode, c.alpha) << c.board << c.alphaIn;
    EXPECT_EQ(rdrSettings.transparencyMode, c.trans) << c.board << c.alphaIn;
    EXPECT_EQ(rdrSettings.textureBlend, c.blend) << c.board << c.alphaIn;
  }
}

// Sets no device list, so it runs on the one that d3dResetDevices leaves. The steps build on each
// other: the later viewport calls need the device made by start.
TEST_F(Rdr, StartUpMakesTheViewportPresentsAndChoosesFormats) {
  plat::headless::resetDisplay();
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(rdrState.ready, 1);
  EXPECT_EQ(rdrState.renderWidth, 640);
  EXPECT_EQ(rdrState.fov, 0.5f);
  const plat::D3DViewport& vp = plat::d3dViewport(*rdrState.device);
  EXPECT_EQ(vp.width, 640);
  EXPECT_EQ(vp.height, 480);
  // The clip box starts at 480 / 640 = 0.75 and is twice that high.
  EXPECT_FLOAT_EQ(vp.clipY, 0.75f);
  EXPECT_FLOAT_EQ(vp.clipHeight, 1.5f);
  EXPECT_EQ(rdrState.scaleX, 1.0f);
  // The back buffer was presented once in the fill colour 0x0010 and filled again.
  EXPECT_GE(plat::framesPresented(), 1u);
  EXPECT_EQ(plat::lastFrame().pixels16.at(0), 0x0010);
  EXPECT_EQ(kyr::tex::texFormats.class8, kyr::tex::TEX_1555);
  // Field of view: 2 atan(v) is the view angle; 1.0 gives 90 degrees.
  RDRsetFov(1.0f);
  EXPECT_NEAR(rdrState.projection.m[0], std::cos(0.7853982f), 1e-6f);
  EXPECT_NEAR(rdrState.projection.m[11], std::sin(0.7853982f), 1e-6f);
  // A quarter-inset viewport: pixels and pixel scale.
  ASSERT_EQ(RDRinitViewport(0.25f, 0.25f, 0.75f, 0.75f, 100.0f), 1);
  // The arguments are edges: 640 * 0.25 = 160 and 480 * 0.75 = 360. The width is 480 - 160 = 320,
  // half of 640, so scaleX is 0.5.
  EXPECT_EQ(rdrState.vpLeft, 160);
  EXPECT_EQ(rdrState.vpBottom, 360);
  EXPECT_EQ(rdrState.scaleX, 0.5f);
  EXPECT_EQ(rdrState.farZ, 100.0f);
  EXPECT_EQ(plat::d3dViewport(*rdrState.device).width, 320);
  // Left and right both come to 320, so the call returns before it touches the device's viewport.
  EXPECT_EQ(RDRsetViewport(0.5f, 0, 0.5f, 1, 100), 0);  // empty
  RDRsetBackColor(1, 2, 3);
  EXPECT_EQ(rdrState.backColor[2], 3);
  EXPECT_EQ(RDRreleaseDevice(), 1);
  EXPECT_EQ(rdrState.ready, 0);
  EXPECT_FALSE(rdrState.device);
  EXPECT_FALSE(kyr::dgl::dglLayer.open);
}

TEST_F(Rdr, SoftwareDeviceKeepsItsSurfacesInSystemMemory) {
  plat::d3dSetDevices({device("RGB", false)});
  ASSERT_EQ(start(), 1);
  // RDRenumDevices hands the hardware flag to the display layer before any surface is made; with a
  // software device both the back buffer and the z-buffer belong in system memory.
  EXPECT_FALSE(kyr::dgl::dglLayer.hardwareDevice);
  EXPECT_TRUE(kyr::dgl::dglSlots[2].surface->caps & plat::SCAPS_SYSTEMMEMORY);
  EXPECT_TRUE(kyr::dgl::dglSlots[1].surface->caps & plat::SCAPS_SYSTEMMEMORY);
  // A re-creation keeps the device ready and the z-buffer attached.
  ASSERT_EQ(RDRcreateDevice(640, 480), 1);
  EXPECT_EQ(rdrState.ready, 1);
  EXPECT_EQ(kyr::dgl::dglSlots[1].surface->zbuffer, kyr::dgl::dglSlots[2].surface);
}

// In a flip chain the back buffer comes from the primary surface in slot 0, so RDRcreateDevice
// must end up with the same one and renew only the z-buffer.
TEST_F(Rdr, FlipChainKeepsItsBackBuffer) {
  using namespace kyr::dgl;
  ASSERT_EQ(RDRinitDisplay(plat::Hwnd::None, 640, 480, DGL_FULLSCREEN | DGL_FLIPCHAIN | DGL_3DDEVICE), 1);
  plat::DDSurfaceRef back = dglSlots[1].surface;
  ASSERT_TRUE(back);
  EXPECT_EQ(back, dglSlots[0].surface->backBuffer);
  ASSERT_EQ(RDRcreateDevice(640, 480), 1);
  EXPECT_EQ(dglSlots[1].surface, back);
  EXPECT_EQ(back->zbuffer, dglSlots[2].surface);
}

namespace {
int gOptionReads;
// A plain function with no state of its own, so its calls are counted in a global.
void options(int32_t* x, int32_t* y, uint32_t* flags) { gOptionReads++, *x = 0, *y = 0, *flags = 1; }
}  // namespace

// The viewport's present reads the scroll and present flags of the options block
// through the reader the application hands the display layer.
TEST_F(Rdr, ViewportPresentReadsTheOptions) {
  gOptionReads = 0;
  kyr::dgl::DGLsetPresentOptions(options);
  ASSERT_EQ(start(), 1);
  // The start-up sets the viewport once, and its screen clear presents once, so the reader runs
  // once. The direct RDRinitViewport call below adds one more.
  EXPECT_EQ(gOptionReads, 1);
  ASSERT_EQ(RDRinitViewport(0, 0, 1, 1, 5000), 1);
  EXPECT_EQ(gOptionReads, 2);
  // Takes the reader out again, so that later tests present without it.
  kyr::dgl::DGLsetPresentOptions(nullptr);
}
