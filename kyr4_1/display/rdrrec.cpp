/*
 * Moves the device into and out of the 3D pass's states and makes the per-record blend and texture
 * changes in between, as rdrSettings directs. RDRbeginStates comes first and RDRendStates last;
 * RDRsetBlend and RDRresetBlend go around a draw with the same flags, since RF_NO_Z in them
 * decides whether the Z states come back. Texture changes go through selectTexture, which keeps
 * rdrView.current in step with the device so that RDRsetTexture can skip a repeated selection.
 */
#include "kyr4_1/display/rdrrec.h"

#include <cstring>

#include "kyr4_1/display/rdrstate.h"
#include "kyr4_1/display/tex.h"

namespace kyr::rdr {

ViewState rdrView;

namespace {

DrawLog gLog;

ViewState startView() {
  ViewState v{};
  mtx::MTXidentity(&v.view);
  mtx::MTXidentity(&v.camera);
  mtx::MTXidentity(&v.cameraInverse);
  v.right = {1, 0, 0}, v.up = {0, 1, 0};
  return v;
}
// Runs after rdrView, which is defined above it in this file, so rdrView's own initialisation
// cannot overwrite the assignment.
struct StartView {
  StartView() { rdrView = startView(); }
} gStartView;

void selectTexture(plat::D3DDevice& d, const plat::D3DTextureRef& t) {
  plat::d3dSetTexture(d, t);
  rdrView.current = t.get();
}
const plat::D3DTextureRef& systemTexture() { return tex::texSlots[0].current; }

}  // namespace

// The offset counts bytes and is not checked: 0 to 116 stay inside the record, 16 is pos[0] and 72
// the first kind data. memcpy reads them whatever their type and alignment.
float RDRfloatAt(const RenderRecord& r, int offset) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
  return v;
}
void RDRsetFloatAt(RenderRecord& r, int offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &v, 4); }
uint32_t RDRwordAt(const RenderRecord& r, int offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
  return v;
}
void RDRsetWordAt(RenderRecord& r, int offset, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &v, 4); }

// The result points at the slot's own reference, so it also shows what the slot holds later.
const plat::D3DTextureRef* RDRslotTexture(int slot) {
  if (slot < 0 || slot >= tex::kSlots || !tex::texSlots[slot].current) return nullptr;
  return &tex::texSlots[slot].current;
}

void RDRbeginStates(plat::D3DDevice& d) {
  using plat::D3DState;
  const RenderSettings& s = rdrSettings;
  auto set = [&](D3DState st, uint32_t v) { plat::d3dSetState(d, st, v); };
  set(D3DState::ColorKey, 1);
  set(D3DState::Shade, plat::D3DSHADE_GOURAUD);
  selectTexture(d, systemTexture());
  set(D3DState::Perspective, 1);
  set(D3DState::Specular, 1);
  set(D3DState::AlphaBlend, 0);
  if (s.alphaMode == 0) set(D3DState::StippledAlpha, 1);
  set(D3DState::ZWrite, 1);
  set(D3DState::ZEnable, 1);
  uint32_t filter = s.linearFilter ? plat::D3DFILTER_LINEAR : plat::D3DFILTER_NEAREST;
  set(D3DState::TextureMag, filter);
  set(D3DState::TextureMin, filter);
  if (s.alphaMode == 0) {
    set(D3DState::AlphaBlend, 1);
  } else {
    set(D3DState::TextureBlend, plat::D3DTBLEND_MODULATE);
    set(D3DState::AlphaBlend, 1);
    set(D3DState::ColorKey, 1);
    if (s.transparencyMode == 1) {
      set(D3DState::SrcBlend, plat::D3DBLEND_SRCALPHA);
      set(D3DState::DestBlend, plat::D3DBLEND_INVSRCALPHA);
    }
  }
}

void RDRendStates(plat::D3DDevice& d) {
  using plat::D3DState;
  auto set = [&](D3DState st, uint32_t v) { plat::d3dSetState(d, st, v); };
  set(D3DState::ColorKey, 0);
  set(D3DState::Shade, plat::D3DSHADE_FLAT);
  selectTexture(d, systemTexture());
  set(D3DState::Perspective, 1);
  set(D3DState::Specular, 0);
  set(D3DState::TextureBlend, plat::D3DTBLEND_MODULATE);
  set(D3DState::AlphaBlend, 1);
  // RDRresetBlend leaves the factors alone under the alpha key, so an additive record's ONE and
  // ONE may still be set here.
  if (rdrSettings.transparencyMode == 1) {
    set(D3DState::SrcBlend, plat::D3DBLEND_SRCALPHA);
    set(D3DState::DestBlend, plat::D3DBLEND_INVSRCALPHA);
  }
}

void RDRsetBlend(plat::D3DDevice& d, uint32_t flags) {
  using plat::D3DState;
  auto set = [&](D3DState st, uint32_t v) { plat::d3dSetState(d, st, v); };
  const RenderSettings& s = rdrSettings;
  if (flags & RF_NO_Z) set(D3DState::ZWrite, 0), set(D3DState::ZEnable, 0);
  // False for alphaMode 0 with transparencyMode 0: the blend states then stay as they are, though
  // the Z change above has been made.
  bool alpha = s.transparencyMode == 1 || s.alphaMode == 1 || s.alphaMode == 2;
  if (!alpha) return;
  if (!(flags & RF_TEXTURED)) {
    if (s.transparencyMode == 0) {
      set(D3DState::SrcBlend, plat::D3DBLEND_SRCALPHA);
      set(D3DState::DestBlend, plat::D3DBLEND_INVSRCALPHA);
    }
    set(D3DState::TextureBlend, uint32_t(s.textureBlend));
  }
  // Comes after the untextured case so that these factors win. 0xC0000 (RF_BLEND with RF_ADDITIVE)
  // adds source to destination; RF_ADDITIVE alone changes nothing here.
  if (flags & RF_BLEND) {
    bool add = flags & RF_ADDITIVE;
    set(D3DState::SrcBlend, add ? plat::D3DBLEND_ONE : plat::D3DBLEND_SRCALPHA);
    set(D3DState::DestBlend, add ? plat::D3DBLEND_ONE : plat::D3DBLEND_INVSRCALPHA);
    set(D3DState::TextureBlend, uint32_t(s.textureBlend));
  }
}

void RDRresetBlend(plat::D3DDevice& d, uint32_t flags) {
  using plat::D3DState;
  auto set = [&](D3DState st, uint32_t v) { plat::d3dSetState(d, st, v); };
  const RenderSettings& s = rdrSettings;
  if (flags & RF_NO_Z) set(D3DState::ZWrite, 1), set(D3DState::ZEnable, 1);
  set(D3DState::TextureBlend, plat::D3DTBLEND_MODULATE);
  // ONE and ZERO write the source unchanged, so textured records without RF_BLEND draw opaque
  // although blending stays enabled.
  if (s.transparencyMode == 0 && (s.alphaMode == 1 || s.alphaMode == 2)) {
    set(D3DState::SrcBlend, plat::D3DBLEND_ONE);
    set(D3DState::DestBlend, plat::D3DBLEND_ZERO);
  }
}

void RDRsetTexture(plat::D3DDevice& d, uint32_t flags, int slot, int) {
  if (flags & RF_TEXTURED) {
    const plat::D3DTextureRef* t = RDRslotTexture(slot);
    const plat::D3DTexture* want = t ? t->get() : nullptr;
    // An empty slot counts as null: the texture is deselected once, and further draws with empty
    // slots make no device call.
    if (want != rdrView.current) selectTexture(d, t ? *t : plat::D3DTextureRef{});
    return;
  }
  selectTexture(d, rdrSettings.systemTexture ? systemTexture() : plat::D3DTextureRef{});
}

void RDRsetDrawLog(DrawLog log) { gLog = log; }
void RDRlogDraw(const DrawCall& call) {
  if (gLog) gLog(call);
}

void RDRselectSystemTexture(plat::D3DDevice& d) { selectTexture(d, systemTexture()); }

// The draw log goes too, so a caller that wants one sets it afterwards. The device is not told
// that current is null; RDRbeginStates selects without comparing and brings the two back in step.
void RDRresetRecordState() {
  rdrView = startView();
  gLog = nullptr;
}

}  // namespace kyr::rdr
