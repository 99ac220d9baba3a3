// Places beside the combatants of both sides, the place and move commands, and the
// effect tasks of command 21.
#include "kyr4_1/tactics/btlplace.h"

#include "engine/actgroup.h"
#include "engine/mth.h"
#include "kyr4_1/tactics/btlcmdtesting.h"
#include "kyr4_1/tactics/btlevent.h"

using namespace kyr::tac;

namespace {

struct Places : Commands {
  Places()
      : Commands("skill 1 20 steps=1\nstep 1 20 0 mode=14 event=3 timing=5,6\n"
                 "item 3 power=1 mode=49 event=40 timing=1,2\n") {}
  // A combatant at stage (x, lateral, height 0) of size 10 (x), 20 (height), 30 (lateral).
  Combatant* stand(int slot, int x, int lateral) {
    Combatant* c = put(slot);
    c->stagePos[0] = int16_t(x), c->stagePos[1] = 0, c->stagePos[2] = int16_t(lateral);
    c->size[0] = 10, c->size[1] = 20, c->size[2] = 30;
    c->targetMode = 14;
    return c;
  }
  // The script task as the display task of slot, standing where its combatant stands.
  void displayOf(int slot) {
    GSQsetSlotTask(BTL_DISPLAY_SLOT + slot, ACTaddr(t));
    const Combatant* c = btlCombatants[slot];
    t->vecA[0] = c->stagePos[0] * 65536, t->vecA[1] = c->stagePos[2] * 65536, t->vecA[2] = 0;
    BtlEffect* e = BTLeffectOf(t);
    e->offsets[0] = 1, e->offsets[1] = 2, e->offsets[2] = 3;
  }
  static void expectAt(const int32_t* v, int x, int lateral, int height) {
    EXPECT_EQ(v[0], x * 65536);
    EXPECT_EQ(v[1], lateral * 65536);
    EXPECT_EQ(v[2], height * 65536);
  }
};

TEST_F(Places, EachPlaceOnBothSides) {
  stand(0, 80, -64);
  stand(1, 80, 64);
  stand(4, -80, 96);
  stand(5, -80, 0);
  const int16_t off[3] = {1, 2, 3};
  struct Case {
    int code, caller, of;
    int x, lateral, height;
  } cases[] = {
      // Beside a party member, seen from the enemies: no exchange.
      {0, 4, 0, 80, -64, 0}, {1, 4, 0, 80, -32, 0}, {2, 4, 0, 80, -96, 0},
      {3, 4, 0, 69, -64, 0}, {4, 4, 0, 91, -64, 0}, {5, 4, 0, 80, -64, 20},
      // Beside a member of the caller's own side: 3 and 4 exchanged.
      {3, 1, 0, 91, -64, 0}, {4, 1, 0, 69, -64, 0},
      // Beside an enemy, seen from the party: 1/2 and 3/4 exchanged, height adds oh.
      {1, 0, 4, -80, 64, 0}, {2, 0, 4, -80, 128, 0}, {3, 0, 4, -69, 96, 0},
      {4, 0, 4, -91, 96, 0}, {5, 0, 4, -80, 96, 23},
      // Beside an enemy of the caller's own side: exchanged twice.
      {3, 4, 5, -91, 0, 0}, {4, 4, 5, -69, 0, 0},
      // Beside oneself: 3 and 4 stand still.
      {16, 0, 0, 80, -64, 0}, {17, 0, 0, 80, -32, 0}, {19, 0, 0, 80, -64, 0}, {20, 0, 0, 80, -64, 0},
      {21, 0, 0, 80, -64, 20}, {17, 4, 4, -80, 64, 0}, {20, 4, 4, -80, 96, 0}, {21, 4, 4, -80, 96, 23},
      {32, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " by " + std::to_string(c.caller) + " of " + std::to_string(c.of));
    int32_t out[3];
    ASSERT_TRUE(BTLplaceOf(c.code, c.caller, c.of, off, out));
    expectAt(out, c.x, c.lateral, c.height);
  }
  int32_t out[3];
  for (int code : {6, 15, 22, 31, 33}) EXPECT_FALSE(BTLplaceOf(code, 0, 0, off, out)) << code;
  EXPECT_FALSE(BTLplaceOf(0, 0, 7, off, out));  // an empty slot
}

TEST_F(Places, PartyPlacesAndMovesBesideTheEnemies) {
  Combatant* me = stand(0, 80, -64);
  stand(4, -80, 96);
  stand(5, -80, 0);
  load("op 0x1D 48 3 0\nop 0x1D 50 1 4\nop 0x1D 49 6 4");
  useSubImage();
  displayOf(0);
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
  expectAt(t->vecA, -69, 96, 0);  // beside the first target
  EXPECT_EQ(t->pos[0], 96 * 65536 / 48);  // the render position follows
  EXPECT_TRUE(tasksAt("mv").empty());
  displayOf(0);
  run();
  EXPECT_EQ(t->ip, at("s") + 8);
  std::vector<ActTask*> moves = tasksAt("mv"), follows = tasksAt("fu");
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(follows.size(), 1u);
  const BtlEffect* m = BTLeffectOf(moves[0]);
  EXPECT_EQ(m->owner, ACTaddr(t));
  EXPECT_EQ(moves[0]->bytes60[2], 0);
  EXPECT_EQ(m->moveKind, 2);
  EXPECT_EQ(m->frames, 4);
  expectAt(moves[0]->vecA, 80, -64, 0);
  expectAt(m->dest, -80, 64, 0);
  expectAt(m->perFrame, -40, 32, 0);
  EXPECT_EQ(m->facings[0], int16_t(MTHatan2(40 * 65536, -32 * 65536)));
  EXPECT_EQ(m->facings[1], int16_t(MTHatan2(-32 * 65536, 0)));
  // The follow-up goes on from the first target's place to the second's.
  const BtlEffect* f = BTLeffectOf(follows[0]);
  expectAt(follows[0]->vecA, -80, 64, 0);
  expectAt(f->dest, -80, -32, 0);
  expectAt(f->perFrame, 0, -24, 0);
  EXPECT_EQ(uint32_t(me->displayBits) & 0x80, 0x80u);
  // A place code without a place does nothing.
  run();
  EXPECT_EQ(t->ip, at("s") + 12);
  EXPECT_EQ(tasksAt("mv").size(), 1u);
}

TEST_F(Places, EnemyPlacesAndMovesBesideTheParty) {
  stand(0, 80, -64);
  Combatant* me = stand(4, -80, 96);
  load("op 0x1D 48 4 0\nop 0x1D 63 21 2\nop 0x1D 49 32 0");
  useSubImage();
  displayOf(4);
  run();
  expectAt(t->vecA, 91, -64, 0);
  displayOf(4);
  run();
  std::vector<ActTask*> moves = tasksAt("mv");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_TRUE(tasksAt("fu").empty());  // one place: no follow-up
  EXPECT_EQ(BTLeffectOf(moves[0])->moveKind, 15);
  EXPECT_EQ(moves[0]->bytes60[2], 4);
  expectAt(BTLeffectOf(moves[0])->dest, -80, 96, 23);
  EXPECT_EQ(BTLeffectOf(moves[0])->perFrame[0], 0);
  EXPECT_EQ(BTLeffectOf(moves[0])->perFrame[2], 23 * 65536 / 2);
  EXPECT_EQ(uint32_t(me->displayBits) & 0x80, 0x80u);
  // Zero frames count as one.
  me->displayBits = 0;
  run();
  moves = tasksAt("mv");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(BTLeffectOf(moves[1])->frames, 1);
  expectAt(BTLeffectOf(moves[1])->perFrame, 80, -96, 0);
}

TEST_F(Places, AFullPoolMakesNoMoveAndSetsNoBit) {
  Combatant* me = stand(0, 80, -64);
  stand(4, -80, 96);
  load("op 0x1D 49 0 4");
  useSubImage();
  displayOf(0);
  while (ACTcreate(nullptr, 0)) {
  }
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
  EXPECT_EQ(uint32_t(me->displayBits), 0u);
}

TEST_F(Places, EffectTasksCarryTheStepOrItemAndEndOnTheOwner) {
  ACTclearGroups();
  Combatant* me = stand(0, 80, -64);
  stand(4, -80, 96);
  load("op 0x1D 21 2 10\nop 0x1D 21 3 10\nop 0x1D 21 2 0\nop 0x1D 21 4 0\nop 0x1D 21 5 0");
  useSubImage();
  displayOf(0);
  BTLsetAction(me, 20);
  me->step = 0, me->target = 4;
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
  std::vector<ActTask*> fx = tasksAt("fx");
  ASSERT_EQ(fx.size(), 1u);
  BtlEffect* e = BTLeffectOf(fx[0]);
  EXPECT_EQ(e->owner, ACTaddr(t));
  EXPECT_EQ(fx[0]->bytes60[2], 0);
  EXPECT_EQ(e->timing[0], 15);
  EXPECT_EQ(e->timing[1], 16);
  EXPECT_EQ(e->event, 3);
  EXPECT_EQ(e->step, 0);
  EXPECT_EQ(e->targetMode, 14);
  EXPECT_EQ(e->target, 4);
  run();
  fx = tasksAt("fx");
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(BTLeffectOf(fx[1])->event, 0x8003);
  // An item's event and timings come from its definition.
  BTLsetAction(me, BTL_ITEM_ACTION, 3);
  run();
  fx = tasksAt("fx");
  ASSERT_EQ(fx.size(), 3u);
  EXPECT_EQ(BTLeffectOf(fx[2])->event, 40);
  EXPECT_EQ(BTLeffectOf(fx[2])->timing[0], 1);
  EXPECT_EQ(BTLeffectOf(fx[2])->timing[1], 2);
  // Kind 4, run by the effect task of kind 3: event 3 (an effect on the caller) spawns
  // on its owner, which leads the group the effect task now shares.
  ActTask* owner = t;
  t = fx[1];
  t->ip = at("s") + 12;
  EXPECT_TRUE(tasksAt("mv").empty());
  run();
  EXPECT_EQ(t->ip, at("s") + 16);
  std::vector<ActTask*> spawned = tasksAt("mv");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_NE(owner->group, 0);
  EXPECT_EQ(t->group, owner->group);
  EXPECT_EQ(t->groupFlags, owner->groupFlags);
  EXPECT_EQ(BTLeffectOf(spawned[0])->owner, ACTaddr(owner));
  // Kind 4 without a stored event, and kinds above 4, do nothing.
  t = fx[0];
  BTLeffectOf(t)->event = 0;
  t->ip = at("s") + 12;
  run();
  run();
  EXPECT_EQ(t->ip, at("s") + 20);
  EXPECT_EQ(tasksAt("mv").size(), 1u);
  EXPECT_EQ(tasksAt("fx").size(), 1u);  // only the item's task still stands at its entry
}

TEST_F(Places, AFullPoolMakesNoEffectTask) {
  Combatant* me = stand(0, 80, -64);
  load("op 0x1D 21 2 0");
  useSubImage();
  displayOf(0);
  BTLsetAction(me, 20);
  while (ACTcreate(nullptr, 0)) {
  }
  run();
  EXPECT_EQ(t->ip, at("s") + 4);
}

TEST_F(Places, EffectsSpawnTheStepsEventOrTheOperandsOnTheCaller) {
  ACTclearGroups();
  Combatant* me = stand(0, 80, -64);
  stand(4, -80, 96);
  load("op 0x1D 21 0 0\nop 0x1D 21 1 0\n.w32 4\nop 0x1D 21 0 0");
  useSubImage();
  displayOf(0);
  btlActor = 0;
  BTLsetAction(me, 20);
  me->step = 0, me->target = 4;
  run();  // the step's event 3
  EXPECT_EQ(t->ip, at("s") + 4);
  EXPECT_EQ(tasksAt("mv").size(), 1u);
  run();  // event 4 of the operand
  EXPECT_EQ(t->ip, at("s") + 12);
  EXPECT_EQ(tasksAt("fu").size(), 1u);
  btlActor = 9;  // no current actor: no step, nothing spawned
  run();
  EXPECT_EQ(t->ip, at("s") + 16);
  EXPECT_EQ(tasksAt("mv").size(), 1u);
  EXPECT_EQ(tasksAt("fu").size(), 1u);
  btlActor = 0;
}

}  // namespace
