/*
 * Turns a battle event id into effect tasks that run a script from the current sub-image. A table
 * built at compile time gives each id a spawn mode, and BTLspawnEvent fetches the script address,
 * finds the caller's combatant and then places and fills the tasks that the mode asks for. New
 * tasks inherit the caller's position and slot and carry a BtlEffect block, through which one
 * effect task can hand an amount on to the next. Some modes tie the tasks to the caller as a
 * counted group, others leave them on their own.
 */
#include "kyr4_1/tactics/btlevent.h"

#include <cstddef>
#include <cstring>

#include "engine/actgroup.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/tacstandin.h"
#include "platform/debug.h"

namespace kyr::tac {

// Holds the last id inside the table passed to BTLspawnEvent, including ids that spawn nothing or
// have no script.
int btlCurrentEvent;

namespace {

// Both ends belong to the span, so a single id has first equal to last.
struct Span {
  uint16_t first, last;
  uint8_t mode;
};
#define S(a, b, m) {a, b, BTL_SPAWN_##m}
// Every id not listed here spawns nothing.
constexpr Span kSpans[] = {
    S(2, 5, CALLER), S(8, 8, CALLER), S(10, 11, CALLER), S(54, 54, CALLER), S(57, 57, CALLER),
    S(107, 107, CALLER), S(121, 123, CALLER), S(130, 132, CALLER), S(139, 141, CALLER), S(149, 150, CALLER),
    S(153, 153, CALLER), S(155, 155, CALLER), S(157, 157, CALLER), S(162, 162, CALLER), S(168, 168, CALLER),
    S(178, 179, CALLER), S(183, 184, CALLER), S(188, 188, CALLER), S(306, 306, CALLER), S(328, 328, CALLER),
    S(331, 331, CALLER), S(339, 339, CALLER), S(356, 356, CALLER), S(362, 362, CALLER), S(374, 374, CALLER),
    S(387, 387, CALLER), S(398, 398, CALLER), S(401, 401, CALLER), S(403, 403, CALLER), S(406, 406, CALLER),
    S(413, 413, CALLER), S(416, 421, CALLER), S(423, 424, CALLER), S(427, 427, CALLER), S(432, 433, CALLER),
    S(528, 528, CALLER),
    S(12, 14, PLACE), S(71, 72, PLACE), S(167, 167, PLACE), S(322, 323, PLACE), S(325, 325, PLACE),
    S(329, 329, PLACE), S(335, 335, PLACE), S(337, 337, PLACE), S(341, 341, PLACE), S(376, 376, PLACE),
    S(512, 515, PLACE),
    S(16, 26, TARGETS), S(29, 29, TARGETS), S(42, 43, TARGETS), S(45, 45, TARGETS), S(56, 56, TARGETS),
    S(58, 59, TARGETS), S(61, 64, TARGETS), S(69, 70, TARGETS), S(73, 73, TARGETS), S(76, 76, TARGETS),
    S(81, 82, TARGETS), S(86, 87, TARGETS), S(89, 92, TARGETS), S(102, 106, TARGETS), S(108, 109, TARGETS),
    S(112, 114, TARGETS), S(117, 118, TARGETS), S(126, 127, TARGETS), S(134, 134, TARGETS), S(136, 136, TARGETS),
    S(138, 138, TARGETS), S(145, 145, TARGETS), S(148, 148, TARGETS), S(154, 154, TARGETS), S(156, 156, TARGETS),
    S(158, 161, TARGETS), S(163, 166, TARGETS), S(169, 172, TARGETS), S(175, 177, TARGETS), S(180, 182, TARGETS),
    S(205, 205, TARGETS), S(208, 208, TARGETS), S(211, 211, TARGETS), S(214, 214, TARGETS), S(217, 226, TARGETS),
    S(232, 247, TARGETS), S(252, 254, TARGETS), S(272, 272, TARGETS), S(274, 274, TARGETS), S(276, 276, TARGETS),
    S(281, 281, TARGETS), S(285, 285, TARGETS), S(291, 293, TARGETS), S(295, 297, TARGETS), S(299, 302, TARGETS),
    S(304, 304, TARGETS), S(307, 307, TARGETS), S(309, 311, TARGETS), S(314, 314, TARGETS), S(334, 334, TARGETS),
    S(336, 336, TARGETS), S(338, 338, TARGETS), S(342, 342, TARGETS), S(346, 346, TARGETS), S(352, 354, TARGETS),
    S(361, 361, TARGETS), S(364, 364, TARGETS), S(370, 370, TARGETS), S(372, 372, TARGETS), S(380, 382, TARGETS),
    S(389, 389, TARGETS), S(391, 391, TARGETS), S(399, 400, TARGETS), S(411, 412, TARGETS), S(425, 426, TARGETS),
    S(428, 428, TARGETS), S(430, 431, TARGETS),
    S(50, 52, GROUP), S(77, 80, GROUP), S(207, 207, GROUP), S(210, 210, GROUP), S(213, 213, GROUP),
    S(216, 216, GROUP), S(345, 345, GROUP),
    S(27, 28, PATH), S(30, 41, PATH), S(44, 44, PATH), S(46, 47, PATH), S(49, 49, PATH), S(55, 55, PATH),
    S(60, 60, PATH), S(94, 101, PATH), S(110, 111, PATH), S(115, 116, PATH), S(119, 120, PATH),
    S(124, 125, PATH), S(128, 129, PATH), S(133, 133, PATH), S(135, 135, PATH), S(137, 137, PATH),
    S(142, 144, PATH), S(146, 147, PATH), S(151, 152, PATH), S(174, 174, PATH), S(194, 202, PATH),
    S(206, 206, PATH), S(209, 209, PATH), S(212, 212, PATH), S(215, 215, PATH), S(277, 279, PATH),
    S(283, 284, PATH), S(286, 286, PATH), S(288, 288, PATH), S(290, 290, PATH), S(313, 313, PATH),
    S(316, 317, PATH), S(319, 321, PATH), S(327, 327, PATH), S(332, 332, PATH), S(343, 343, PATH),
    S(347, 347, PATH), S(350, 350, PATH), S(357, 357, PATH), S(359, 359, PATH), S(363, 363, PATH),
    S(366, 366, PATH), S(373, 373, PATH), S(385, 385, PATH), S(388, 388, PATH), S(407, 409, PATH),
    S(414, 414, PATH),
    S(6, 6, NUMBER), S(7, 7, AMOUNT), S(9, 9, MARK), S(15, 15, BANNER),
};
#undef S

struct Table {
  uint8_t mode[BTL_EVENT_IDS];
};
// Runs in the compiler, so a span reaching past BTL_EVENT_IDS fails the build instead of writing
// out of bounds. If spans overlap, the later one wins.
constexpr Table makeTable() {
  Table t{};
  for (const Span& s : kSpans)
    for (int i = s.first; i <= s.last; i++) t.mode[i] = s.mode;
  return t;
}
constexpr Table kTable = makeTable();

}  // namespace

// The sub-image starts with a table of 4-byte script addresses indexed by event id. Both the table
// entry and the address in it must lie in the bank that holds the table, otherwise the result is
// 0. With a bank from 0x1000 to 0x1100 and a table at 0x10F0, id 3 is the last that fits and id 4
// gives 0.
uint32_t BTLsubEntry(int id) {
  uint32_t table = btlSubImage;
  if (!table) return 0;
  for (int b = 0; b < OVL_BANKS && ovlBankTable[b].size; b++) {
    uint32_t lo = ovlBankTable[b].committed, hi = lo + ovlBankTable[b].size;
    if (table < lo || table >= hi) continue;
    uint32_t at = table + 4 * uint32_t(id);
    // The first test catches an address that wrapped around past the 32-bit range.
    if (at < table || at + 4 > hi) return 0;
    uint32_t a = SPCread32(at);
    return a >= lo && a < hi ? a : 0;
  }
  return 0;
}

namespace {

Combatant* combatantAt(int slot) { return slot >= 0 && slot < BTL_SLOTS ? btlCombatants[slot] : nullptr; }
// Rejects the flags 0x80, 0x40 and 0x04; instant death sets 0x40 and the removal effect sets 0x04.
bool standing(const Combatant* c) { return c && !(c->flags & 0xC4); }

// One spawn request. The count of tasks made so far tells make whether to open a group or add to
// it.
struct Spawn {
  ActTask* caller;
  uint32_t script;
  int made;
};

// Both slot bytes of an effect task hold its combatant's slot, so that the corps
// commands that take "the task's slot" find that combatant from its script too.
void setSlot(ActTask* t, int slot) { t->bytes60[2] = t->surfaceOffset = uint8_t(slot); }

// Gives the new task the caller's picture and position as defaults, which the modes may then
// overwrite. The effect block is cleared before owner is set, so unset fields read as 0.
void fill(ActTask* t, ActTask* caller) {
  t->ip = 0;
  t->cel = caller->cel;
  std::memcpy(t->vecA, caller->vecA, sizeof t->vecA);
  std::memcpy(t->pos, caller->pos, sizeof t->pos);
  BtlEffect* e = BTLeffectOf(t);
  std::memset(e, 0, sizeof *e);
  e->owner = ACTaddr(caller);
  setSlot(t, BTLtaskSlot(caller));
}

// With join, the first task opens a counted group on the caller and later ones become members. The
// count grows just on success, so if the first creation fails a later call would still open the
// group.
ActTask* make(Spawn& sp, bool join) {
  ActTask* t;
  if (!join) t = ACTcreate(GSQrun, BTL_EFFECT_LIST);
  else if (!sp.made) t = ACTcreateGroup(sp.caller, ACT_GROUP_COUNTED, BTL_EFFECT_LIST, GSQrun);
  else t = ACTcreateMember(sp.caller, ACT_GROUP_COUNTED, BTL_EFFECT_LIST, GSQrun);
  if (!t) return nullptr;
  fill(t, sp.caller);
  t->ip = sp.script;
  sp.made++;
  return t;
}

// Takes stage coordinates in 16.16 fixed point. They must be in vecA before BTLstageToRender is
// called, since that works from the task.
void placeAt(ActTask* t, int32_t x, int32_t z) {
  t->vecA[0] = x;
  t->vecA[1] = z;
  t->vecA[2] = 0;
  BTLstageToRender(t);
}

// Makes one task for each standing target of the caller's combatant. On a path the task stays at
// the caller's position and the target's goes into dest; otherwise it starts at the target. A
// target without a display task leaves the defaults from fill.
void eachTarget(Spawn& sp, bool path) {
  int actor = BTLtaskSlot(sp.caller);
  for (int k = actor < BTL_SLOTS ? BTLfirstTarget(actor) : BTL_NONE; k != BTL_NONE; k = BTLnextTarget(actor, k)) {
    if (!standing(combatantAt(k))) continue;
    ActTask* td = GSQslotTask(BTL_DISPLAY_SLOT + k);
    ActTask* t = make(sp, true);
    // Running out of tasks ends the loop but keeps the ones already made.
    if (!t) break;
    BtlEffect* e = BTLeffectOf(t);
    setSlot(t, k);
    if (td && path) std::memcpy(e->dest, td->vecA, sizeof e->dest);
    if (td && !path) {
      std::memcpy(t->vecA, td->vecA, sizeof t->vecA);
      std::memcpy(t->pos, td->pos, sizeof t->pos);
    }
  }
  // With nothing spawned the caller must not keep pointing at a group from an earlier event.
  if (!sp.made) sp.caller->group = 0;
}

// Picks the row of btlStagePositions on which a group effect is centred. Modes 6, 53 and 54 map
// slots to the rows 0, 2, 4 and 7, so slot 5 gives 4. Modes 42 and 57 use the column: slot 8 gives
// (8 - 4) % 3 + 4 = 5, and slot 3 gives 1.
int groupRow(int mode, int slot) {
  switch (mode) {
    case 6: case 53: case 54:
      return slot < 2 ? 0 : slot < 4 ? 2 : slot < 7 ? 4 : 7;
    case 13: return 10;
    case 14: return 11;
    case 15: return 12;
    case 42: case 57:
      return slot >= 4 ? (slot - 4) % 3 + 4 : slot % 2;
    default: return slot;
  }
}

}  // namespace

const char* BTLspawnModeName(int mode) {
  // The order must match the spawn mode values, which index this array.
  static const char* const kNames[] = {"none",  "caller", "place",  "targets", "group",
                                       "path",  "number", "amount", "mark",    "banner"};
  return mode >= 0 && mode <= BTL_SPAWN_BANNER ? kNames[mode] : "none";
}

int BTLspawnMode(int id) { return id >= 0 && id < BTL_EVENT_IDS ? int(kTable.mode[id]) : int(BTL_SPAWN_NONE); }

static_assert(offsetof(BtlEffect, perFrame) == 48 && offsetof(BtlEffect, offsets) == 60);
// The effect block lies over the task's bytes224 area and must end within the first 400 bytes of
// the task.
static_assert(offsetof(ActTask, bytes224) + sizeof(BtlEffect) <= 400);
BtlEffect* BTLeffectOf(ActTask* t) { return reinterpret_cast<BtlEffect*>(t->bytes224); }

// Makes a single task outside any group, so the caller's group is left untouched. The result is
// null when no task can be created.
ActTask* BTLnewEffectTask(ActTask* caller, uint32_t script) {
  Spawn sp{caller, script, 0};
  return make(sp, false);
}

// The registered display tasks are checked first, then a task that runs the display function names
// its actor itself. Any other task falls back on the byte that setSlot writes, which lets an
// effect spawn further effects for the same combatant.
int BTLtaskSlot(ActTask* t) {
  if (!t) return BTL_NONE;
  for (int s = 0; s < BTL_SLOTS; s++)
    if (GSQslotTask(BTL_DISPLAY_SLOT + s) == t) return s;
  if (t->exec == SPCfuncId(&BTLdisplayTask)) return BTLdisplayOf(t)->actor;
  return t->bytes60[2];
}

void BTLspawnEvent(ActTask* caller, int id) {
  if (!caller) return;
  if (id < 0 || id >= BTL_EVENT_IDS) {
    plat::debugPrintf("BTLspawnEvent : event %d outside the table\n", id);
    return;
  }
  btlCurrentEvent = id;
  int mode = kTable.mode[id];
  if (mode == BTL_SPAWN_NONE) return;
  Spawn sp{caller, BTLsubEntry(id), 0};
  if (!sp.script) {
    plat::debugPrintf("BTLspawnEvent : event %d has no script\n", id);
    return;
  }
  int slot = BTLtaskSlot(caller);
  Combatant* c = combatantAt(slot);
  switch (mode) {
    case BTL_SPAWN_CALLER:
      make(sp, true);
      break;
    case BTL_SPAWN_PLACE:
      // Drops the old group before make opens a new one; the CALLER mode leaves this field to the
      // group call.
      caller->group = 0;
      make(sp, true);
      break;
    case BTL_SPAWN_TARGETS:
      eachTarget(sp, false);
      break;
    case BTL_SPAWN_PATH:
      eachTarget(sp, true);
      break;
    case BTL_SPAWN_GROUP: {
      int first = BTL_NONE;
      // One task serves the whole group, so the search stops at the first standing target and that
      // slot decides the row.
      for (int k = slot < BTL_SLOTS ? BTLfirstTarget(slot) : BTL_NONE; k != BTL_NONE; k = BTLnextTarget(slot, k))
        if (standing(combatantAt(k))) {
          first = k;
          break;
        }
      if (first == BTL_NONE) break;
      int row = groupRow(c->targetMode, first);
      if (row < 0 || row > 12) row = 12;
      if (ActTask* t = make(sp, true))
        placeAt(t, int32_t(btlStagePositions[row][0]) << 16, int32_t(btlStagePositions[row][1]) << 16);
      break;
    }
    case BTL_SPAWN_NUMBER: {
      // Unlike the standing test this lets 0x40 through, so a blow that brings a combatant down
      // can still show its number.
      if (!c || (c->flags & 0x84)) break;
      ActTask* t = make(sp, false);
      if (!t) break;
      BtlEffect* e = BTLeffectOf(t);
      // A display task shows its combatant's current result. Any other caller passes on the value
      // and flags in its own effect block, as the AMOUNT mode stores them.
      bool own = GSQslotTask(BTL_DISPLAY_SLOT + slot) == caller;
      int value = own ? c->amount : BTLeffectOf(caller)->value;
      uint8_t flags = own ? c->flags : BTLeffectOf(caller)->flags;
      if (value > BTL_AMOUNT_LIMIT) value = BTL_AMOUNT_LIMIT;
      if (value < 0) value = 0;
      e->value = value;
      e->flags = flags;
      e->digits = uint8_t(BTLnumberDigits(value));
      // Half the width at 15 units a digit, rounded down: three digits give 22 and four give 30.
      e->width = int16_t(e->digits * 15 / 2);
      ActTask* d = GSQslotTask(BTL_DISPLAY_SLOT + slot);
      int16_t height = c->size[1];
      e->offsetY = int16_t(-(height / 2));
      e->color = (flags & 0x08) ? 0x00FF00 : 0xFFFFFF;
      // Uses the combatant's display position when there is one, because an effect task that calls
      // this may have moved elsewhere.
      if (d) {
        std::memcpy(t->vecA, d->vecA, sizeof t->vecA);
        std::memcpy(t->pos, d->pos, sizeof t->pos);
      }
      t->cel = 38u << 16;
      c->displayBits = c->displayBits | 0x100;
      c->effectCount++;
      break;
    }
    case BTL_SPAWN_AMOUNT:
      // Copies the amount and flags now, so a number this task spawns later shows this result even
      // if the combatant's has changed since.
      if (ActTask* t = make(sp, true)) {
        if (c) {
          BTLeffectOf(t)->flags = c->flags;
          BTLeffectOf(t)->value = c->amount;
        }
      }
      break;
    case BTL_SPAWN_MARK: {
      if (!c || !(c->showCode || (c->flags & 0xA4))) break;
      ActTask* t = make(sp, false);
      if (!t) break;
      // Flag 0x80 takes precedence over a miss, and both over the show code, which counts from 1:
      // code 3 gives value 2.
      BTLeffectOf(t)->value = (c->flags & 0x80) ? 6 : (c->flags & 0x20) ? 5 : c->showCode - 1;
      placeAt(t, int32_t(c->stagePos[0]) << 16, int32_t(c->stagePos[2]) << 16);
      c->displayBits = c->displayBits | 0x100;
      c->effectCount++;
      // Cleared after the task exists, so the code is shown once and a failed creation keeps it
      // for another try.
      c->showCode = 0;
      break;
    }
    case BTL_SPAWN_BANNER: {
      if (!c || c->action == 1) break;
      // Bit 1 marks slots from 4 up, bit 4 an item, and bit 2 a skill whose use count is between 1
      // and 254. Counts of 0 and 255 do not set it.
      uint8_t flags = slot >= 4 ? 1 : 0;
      if (c->action == BTL_ITEM_ACTION) flags |= 4;
      else
        for (int k = 0; k < 10; k++)
          if (c->skills[k] == c->action) {
            if (c->uses[k] >= 1 && c->uses[k] <= 254) flags |= 2;
            break;
          }
      caller->group = 0;
      ActTask* t = make(sp, false);
      if (!t) break;
      BTLeffectOf(t)->flags = flags;
      int var = (flags & 1) ? 26 : 25;
      // Variables 25 and 26 hold the latest banner task of each side. The old one gets task flag
      // 0x04 before its address is overwritten, and since the new task already exists, a failed
      // creation leaves the old banner alone.
      if (ActTask* old = ACTtask(uint32_t(GSQgetVar(uint32_t(var))))) old->flags |= 0x04;
      GSQsetVar(uint32_t(var), int32_t(ACTaddr(t)));
      break;
    }
    default:
      break;
  }
}

}  // namespace kyr::tac
