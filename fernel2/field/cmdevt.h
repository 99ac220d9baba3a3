#pragma once
// Field commands of maps and events: the trigger box, clearing objects and map
// variables, changing the script, the background mode, spawn-slot and sprite-set
// sheets, the palette, control bits, music, message windows and their waits, the event
// lock, the parent actor, the key arrow, the own map cell and enemies.
#include "fernel2/gfx/actsys.h"

// Spawn slots 0-7 (surfaces 20-27), each with a cel buffer like a sprite set's: at most
// 1568 bytes of the cel file, then always a zero record.
constexpr int CMD_SPAWN_SLOTS = 8;

void CMDtriggerBox(ActRecord* a);     // 1
void CMDclearObjects(ActRecord* a);   // 2
void CMDclearMapVars(ActRecord* a);   // 3
void CMDchangeScript(ActRecord* a);   // 4
void CMDsetBgMode(ActRecord* a);      // 5
void CMDspawnSlot(ActRecord* a);      // 6
void CMDspriteSet(ActRecord* a);      // 7
void CMDsetPalette(ActRecord* a);     // 10
void CMDcontrolBits(ActRecord* a);    // 13
void CMDmusic(ActRecord* a);          // 15
void CMDmessageWindow(ActRecord* a);  // 16
void CMDwaitWindow(ActRecord* a);     // 17
void CMDeventLock(ActRecord* a);      // 18
void CMDparentControl(ActRecord* a);  // 19
void CMDkeyArrow(ActRecord* a);       // 20
void CMDsetOwnCell(ActRecord* a);     // 35
void CMDspawnEnemy(ActRecord* a);     // 38

// Marks the world rectangle (x, y whole pixels on the map plane, w x h) for redraw
// through a one-shot actor of list 5.
void CMDredrawCells(int32_t x, int32_t y, int32_t w, int32_t h);
// Text of label n of the actor's slot, cut to limit characters; false when the label
// is missing.
bool CMDlabelText(ActRecord* a, uint32_t n, char* out, size_t limit);
