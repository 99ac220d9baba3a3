#pragma once
// The WallCrawler (family 0x07): creeps along walls a pixel a step, keeping a wall on
// one side and turning at inner and outer corners. Ordinary attacks cannot touch it;
// its touch burns with element bit 0x4000. Scripts set its extra steps (word 75), its
// wall side (word 168) and may give it a vulnerability.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

enum : int32_t { CRAWL_CRAWLING = 0, CRAWL_DYING = 4 };
constexpr int CRAWL_EXTRA_STEPS = 75;  // steps a frame beyond the first
constexpr int CRAWL_MAX_STEPS = 1024;  // a script's huge value cannot stall the game

ActRecord* ENMcrawlerSpawn(const Fixed16* pos, int argument);
void ENMcrawlerExec(ActRecord* a);
// The Blinker's handler with element and lifting blows at full power.
void ENMcrawlerHit(ActRecord* a);
