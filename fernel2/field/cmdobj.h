#pragma once
// Field commands that steer actors: timed and stepped moves, contact and passenger
// tests, flags, hero figures, the player, the linked actor, walking to a point, the
// ground ahead, map cells, flag items, object control, the block wheel, per-map records
// and the actor's own sprite sheet.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr size_t CMD_TEXT = 256;
// Item names and play times built by the commands (code page 932, zero-terminated).
extern char cmdText[CMD_TEXT];

void CMDmoveFrames(ActRecord* a);       // 40
void CMDtestContact(ActRecord* a);      // 41
void CMDtestPassenger(ActRecord* a);    // 42
void CMDflagOps(ActRecord* a);          // 43
void CMDspawnHeroFigure(ActRecord* a);  // 45
void CMDplayerControl(ActRecord* a);    // 46
void CMDnudgeLinked(ActRecord* a);      // 47
void CMDsetAnimation(ActRecord* a);     // 50
void CMDwalkTo(ActRecord* a);           // 51
void CMDprobeGround(ActRecord* a);      // 53
void CMDwalkerAnimation(ActRecord* a);  // 55
void CMDsetCell(ActRecord* a);          // 56
void CMDflagItem(ActRecord* a);         // 61
void CMDmoveSteps(ActRecord* a);        // 62
void CMDobjectControl(ActRecord* a);    // 63
void CMDspawnBlockWheel(ActRecord* a);  // 71
void CMDmapRecord(ActRecord* a);        // 73
void CMDcustomSprite(ActRecord* a);     // 75
void CMDsetLinkedPc(ActRecord* a);      // 98 and 110
void CMDsetLinkedSubPc(ActRecord* a);   // 99
void CMDsetFreezeGroup(ActRecord* a);   // 106

// The play-time text of t frames (capped at 99:59:98) as "MM:SS:hh" into out.
void CMDplayTimeText(int32_t t, char* out, size_t size);
