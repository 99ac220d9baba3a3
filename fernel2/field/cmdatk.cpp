/*
 * Makes a bomb for a four-byte script command, sets its motion and item record, and links both
 * actors; without a bomb, pc still moves on.
 */
#include "fernel2/field/cmdatk.h"

#include "engine/act.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/gsqexec.h"

void CMDspawnBomb(ActRecord* a) {
  if (!GSQexecInstr(a, 4)) return;
  if (ActRecord* b = ATKbomb()) {
    *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(b) + ATK_KIND) = 0;
    b->vel[0] = b->vel[1] = 0, b->vel[2] = 2 << 16;
    auto* rec = reinterpret_cast<ItemRecord*>(b->stats);
    ITMdecode(0x802, rec);
    ATKsetRecord(b, rec);
    b->linked = ACTaddr(a);
    a->linked = ACTaddr(b);
  }
  a->pc += 4;
}
