#include "fernel2/enemies/enmcrawler.h"

#include "engine/act.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmblinker.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int HOME = 108;
constexpr EnmPrologue PROLOGUE = {701, CRAWL_DYING, 1u << 0, true, false};
const int32_t DIR[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// Cel 2 of its sheet is not shown; every heading looks alike.
constexpr EnmAnimSet SETS[] = {{7, {0, 1, 3, 4, 5, 6, 7}, {2, 2, 2, 2, 2, 2, 2}, 0}};
constexpr auto ANIMATION = ENManimTable(SETS, 0);

int sideOf(ActRecord* a) {
  const int d = ACTwordRef(a, ENM_FACING) & 3;
  return ACTwordRef(a, ENM_STATE) == 0 ? (d + 1) & 3 : (d + 3) & 3;
}

// One pixel toward d with walls honoured; whether it got there along d's axis.
bool stepToward(ActRecord* a, int d) {
  const int axis = DIR[d][0] ? 0 : 1;
  const Fixed16 before = a->pos[axis];
  const Fixed16 by[3] = {DIR[d][0] * PX, DIR[d][1] * PX, 0};
  MAPmove(a->pos, by, a->size, a);
  return a->pos[axis] != before;
}

// Round the outer corner when the wall at its side has ended, else along the wall,
// turning away from it where the way ahead is blocked too.
void crawlStep(ActRecord* a) {
  const int d = ACTwordRef(a, ENM_FACING) & 3, p = sideOf(a);
  int heading = d;
  if (stepToward(a, p))
    heading = p;
  else if (!stepToward(a, d))
    heading = (p + 2) & 3;
  if (heading == d) return;
  ACTwordRef(a, ENM_FACING) = heading;
  if (UTLrand(5) == 0) SFXplaySE(89);
}

// The modes of one frame; false when the crawler is gone.
bool modes(ActRecord* a, ActRecord* target) {
  if (ACTwordRef(a, ENM_MODE) == CRAWL_DYING) {
    ACTwordRef(a, ENM_MODE_TIMER)++;
    ENMdeathBurst(a);
    return false;
  }
  if (ACTwordRef(a, ENM_MODE) != CRAWL_CRAWLING) return true;
  const int32_t extra = ACTwordRef(a, CRAWL_EXTRA_STEPS);
  const int32_t steps = extra < 0 ? 0 : extra >= CRAWL_MAX_STEPS ? CRAWL_MAX_STEPS : extra + 1;
  for (int i = 0; i < steps; i++) crawlStep(a);
  const int32_t x = a->scrX >> 16, y = a->scrY >> 16;
  UTLprintHex2(x, y, uint32_t(ACTwordRef(a, ENM_FACING)));
  UTLprintHex2(x, y + 10, uint32_t(sideOf(a)));
  const bool hurt = ENMflinchStep(a);
  if (!ENMrunScript(a)) return false;
  ENMblinkerMove(a, false, 0);
  ENMblinkerTouch(a, target, 0x4000, hurt, 6);
  return true;
}

void animate(ActRecord* a) { ENManimStep(a, ANIMATION.data(), uint32_t(ANIMATION.size()), 0); }

}  // namespace

ActRecord* ENMcrawlerSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMcrawlerExec, 4, {15, 15, 64}, 0, ENMcrawlerHit, 0, CRAWL_CRAWLING, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  for (int k = 0; k < 3; k++) ACTwordRef(a, HOME + k) = pos[k];
  ACTwordRef(a, ENM_STATE) = 0;
  return a;
}

void ENMcrawlerExec(ActRecord* a) {
  if (ENMblinkerFrame(a, PROLOGUE, modes, animate)) ENMepilogue(a);
}

void ENMcrawlerHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_CRAWLER); }
