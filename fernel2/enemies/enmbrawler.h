#pragma once
// The Brawler (family 0x05): a walking fighter. Variants 0x00-0x20 wait until the
// player is near, walk at the player in straight legs along the map's axes, hop up
// ledges of up to 64 px and lunge from close by; they stand still while the scripts
// hold the enemies. The spitting brawler (0x30) fights close by like them, but from
// 128-200 px it spits the Hopper's shot when the player is nearly in line with an axis.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes: the Brawler's 3 is the hold, the spitting brawler's the spit.
enum : int32_t { BRAWL_WAIT, BRAWL_WALK, BRAWL_LUNGE, BRAWL_HELD, BRAWL_SPIT = 3, BRAWL_DYING = 9 };
// Word 75 of the spitting brawler while it spits: its aim angle.
constexpr int BRAWL_AIM = 75;

ActRecord* ENMbrawlerSpawn(const Fixed16* pos, int argument);
ActRecord* ENMbrawler2Spawn(const Fixed16* pos, int argument);
void ENMbrawlerExec(ActRecord* a);
void ENMbrawler2Exec(ActRecord* a);
// The spitting brawler's handler: lifting blows do not lift it.
void ENMbrawler2Hit(ActRecord* a);
