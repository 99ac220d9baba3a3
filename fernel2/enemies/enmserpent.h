#pragma once
// The Serpent (family 0x15): a head, eight body segments and a tail swimming through
// the air. The head keeps a history of its last 256 positions, which the body
// follows; it rises out of a glowing portal, collapses when blows on its head pain it
// enough, and while it lies only blows on the tail take its hit points. At 0 the
// body bursts from the tail end, then the head, then the tail.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes of the head and its pieces; states of the head in mode 0.
enum : int32_t { SRP_ACTIVE = 0, SRP_EMERGING = 2, SRP_DYING = 4, SRP_SCRIPT = 9 };
enum : int32_t { SRP_SWIMMING, SRP_COLLAPSING, SRP_LYING, SRP_RACING, SRP_DEATH = 5 };

// Words of the head: its history and tail, the speed boost, heading, the three wave
// phases, the squeeze, the hit timer, the damage percentage, the pain timer, gauge
// and level (frame counts in the other states), the count of frames on the ground.
constexpr int SRP_HISTORY = 63, SRP_TAIL = 64, SRP_BOOST = 65, SRP_HEADING = 74, SRP_WEAVE = 75,
              SRP_LIFT = 76, SRP_SPEED = 77, SRP_SQUEEZE = 78, SRP_HIT_TIMER = 79, SRP_PERCENT = 92,
              SRP_PAIN_TIMER = 111, SRP_GAUGE = 112, SRP_PAIN = 113, SRP_GROUNDED = 133;
// Words of a piece: its head, its index k (8 the tail), its wobble, its facing, and
// the tail's damage taken.
constexpr int SRP_HEAD = 63, SRP_INDEX = 167, SRP_WOBBLE = 77, SRP_FACING = 74, SRP_TAKEN = 180;
constexpr int SRP_ENTRIES = 256, SRP_HISTORY_BYTES = 3072;

ActRecord* ENMserpentSpawn(const Fixed16* pos, int argument);
void ENMserpentExec(ActRecord* head);
void ENMserpentHit(ActRecord* head);
ActRecord* ENMserpentSegment(int k);
void ENMserpentSegmentExec(ActRecord* a);
void ENMserpentSegmentHit(ActRecord* a);
ActRecord* ENMserpentTail(int k);
void ENMserpentTailExec(ActRecord* a);
void ENMserpentTailHit(ActRecord* a);

// The emergence: the portal, its rising shards and its glow pieces.
ActRecord* ENMserpentPortal(const Fixed16* pos);
void ENMserpentPortalExec(ActRecord* a);
ActRecord* ENMserpentShard(const Fixed16* pos);
void ENMserpentShardExec(ActRecord* a);
ActRecord* ENMserpentGlow(const Fixed16* pos);
void ENMserpentGlowExec(ActRecord* a);

// History entry e (x, y, height) of a head, null when it has none.
Fixed16* ENMserpentEntry(const ActRecord* head, int e);
// The entry piece k follows at squeeze q.
int ENMserpentEntryOf(int k, int32_t q);
// Histories still held (of heads live or gone).
int ENMserpentHistories();
