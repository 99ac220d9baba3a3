#pragma once
// What the corps management screens and the status display show beside their windows:
// the area grid and the country map's scrolling with its four-corner selection frame,
// the glow colours that model drawing reads, the weighted pick and the line wave
// (corps sub-ops 22-26), and the task callbacks of the status display: sprites that
// follow a root, hit-point digits, the morale-mode icon, the sliding roots of the
// battle display, and the experience bar that raises levels.
//
// Fields of these tasks beyond the engine's (the corps' own layout): the signed depth
// a sprite keeps relative to its parent at +60; from +280 (past the render record and
// the gauge fields) the callback's state (see CrpSprite and the scroll and corner
// tasks in crpdisp.cpp).
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/wnd.h"

namespace kyr::tac {

constexpr int CRP_STATUS_LIST = 11;  // the status display's sprites, roots and bars
constexpr int CRP_MAP_LIST = 4;      // the map's scroll and corner tasks
constexpr int CRP_SHEET = 42;        // the surface of the status and map cels
constexpr int CRP_MAP_VIEW_VAR = 36, CRP_ROOT_VAR = 47, CRP_ENEMY_ROOT_VAR = 48;
constexpr int CRP_AREA_ROWS = 25;
constexpr uint16_t CRP_ROOT_DEPTH = 0x8000;

// A follower's state at +280: the offset it keeps from its parent (16.16 or floats),
// whether its first frame has run, and for a digit the combatant slot and the digit
// position (1 units .. 4 thousands).
struct CrpSprite {
  int32_t offset[3];
  uint8_t started;
  uint8_t slot;
  uint8_t digit;
};
constexpr int CRP_SPRITE_STATE = 280, CRP_SPRITE_DEPTH = 60;
CrpSprite* CRPsprite(ActTask* task);
int16_t CRPspriteDepth(const ActTask* task);
void CRPsetSpriteDepth(ActTask* task, int16_t depth);
// The draw priority (high half of the word at +4).
int16_t CRPpriority(const ActTask* task);
void CRPsetPriority(ActTask* task, int16_t priority);

// Area rectangle of an id (x, y, width, height); false when its row is past 24.
bool CRParea(int id, int32_t out[4]);
// A mission's area id (byte 21 of its definition), -1 without a definition.
int CRPmissionArea(int mission);

// Cumulative experience of level L (0-100); 0 outside.
uint32_t CRPexpEntry(int level);
// What the experience bar of a member at level L with experience e shows: its maximum
// and its value.
void CRPexpBar(int level, uint32_t exp, int32_t* maximum, int32_t* value);

// Task callbacks.
int CRPfollowerTask(ActTask* task);
int CRPdigitTask(ActTask* task);
int CRPmoraleIconTask(ActTask* task);
int CRPstatusRootTask(ActTask* task);
int CRPslidePanels(ActTask* task);
int CRPscrollTask(ActTask* task);
int CRPcornerTask(ActTask* task);
// The experience bar's gauge callback: levels gained while channel 1 is full.
void CRPexperienceGauge(WndGauge* record, int channel);
// The digit a counter of hit points shows at a position: 116 + digit, or 126 blank.
int CRPdigitCel(int32_t value, int position);
// One level gained by the member at squad position j (what the experience gauge does
// each time round).
void CRPgainLevel(int position);

// Removes the status display: run list 11 emptied, gauge records 16-49 freed (their
// values kept).
void CRPclearStatusDisplay();

// A sprite task of the status display on list 11 showing cel of surface 42 at (x, y)
// as a child of root with depth relative to it; exec null: no callback (it stays).
// Null when the pool is empty.
ActTask* CRPcreateSprite(ActExec exec, ActTask* root, int cel, int32_t x, int32_t y, int16_t depth);

// The corner tasks of the map's selection frame (a corner reads as none once its task
// has gone).
ActTask* CRPcorner(int n);

// Corps sub-ops 22-26.
void CRP_areaGrid(ActTask* task);
void CRP_mapFrame(ActTask* task);
void CRP_colours(ActTask* task);
void CRP_weightedPick(ActTask* task);
void CRP_lineWave(ActTask* task);

// The corners forgotten (a fresh run).
void CRPresetDisplay();

}  // namespace kyr::tac
