#pragma once
// Task lists: a static pool of fixed-size records, a free list, and numbered run
// lists with head and tail sentinel records; every logic frame each task's exec
// callback runs once.
//
// One source for both games. The program picks its build once before ACTinit:
//   ACT_BUILD_KYR     the 3D game: 1000 ActTask records of 468 bytes, 32 lists
//   ACT_BUILD_FERNEL  the 2D game: 4000 ActRecord records of 724 bytes, 8 lists,
//                     links at the front of the record, no default exec, the draw
//                     word cleared on create; the 2D runner walks the lists itself
//
// The pool lives in the script space at SPC_TASK_BASE: record i has the address
// SPC_TASK_BASE + i x record size, and the sentinels of list n follow the pool (head
// at index poolSize + 2n, tail after it). Link words (prev, next, free link) hold
// these addresses; the exec word holds a callback id (engine/spc.h).
//
// Walks: every list walk (the run loop, the event pass, the list operations of the
// scripts) goes through ACTwalkBegin/ACTwalkNext, which survive a callback deleting
// its own record, its successor, or any other record: a freed record is never
// returned. Whether a record is in use is kept beside the pool, so deleting a free
// record twice is always recognised.
#include <cstddef>
#include <cstdint>

#include "engine/spc.h"

constexpr uint32_t ACT_PAUSE = 0x40000000;    // list or task skipped by the run loop
constexpr uint32_t ACT_VISIBLE = 0x20000000;  // list word: drawn by the 2D draw list
constexpr uint32_t ACT_EVENT = 0x08000000;    // task: the event pass runs its event script
constexpr uint32_t ACT_MESSAGE = 0x01000000;  // task: a message window's task

// The 3D game's task record; scripts address it by byte offset.
struct ActTask {
  uint32_t flags;            // 0
  uint16_t list;             // 4
  uint8_t pad6[2];           // 6
  uint32_t parent;           // 8   task address
  uint32_t child;            // 12  task address
  uint32_t word16;           // 16
  int32_t msgSlot;           // 20
  uint32_t groupMask;        // 24
  int32_t wait;              // 28
  int32_t result;            // 32  also holds task addresses
  uint32_t word36;           // 36  sound instructions
  int32_t loopCount;         // 40
  int32_t eventWait;         // 44
  int32_t eventLoopCount;    // 48
  uint32_t word52;           // 52
  uint32_t ext;              // 56  address of the extension memory
  uint8_t bytes60[3];        // 60
  uint8_t surfaceOffset;     // 63
  uint8_t group;             // 64
  uint8_t groupFlags;        // 65
  uint8_t bytes66[10];       // 66
  int32_t vel[3];            // 76  motion block
  int32_t acc[3];            // 88
  int32_t centre[3];         // 100
  uint16_t radius[3];        // 112
  uint16_t angle[3];         // 118
  int32_t vecA[3];           // 124
  uint8_t bytes136[16];      // 136
  uint8_t display[8];        // 152 display part (first 72 bytes of a RenderRecord)
  uint32_t cel;              // 160 cel word: surface << 16 | cel number
  uint8_t display164[4];     // 164
  int32_t pos[3];            // 168 display position (vector B)
  uint8_t display180[44];    // 180
  uint8_t bytes224[176];     // 224 display and game code
  uint32_t prev;             // 400
  uint32_t next;             // 404
  uint32_t freeLink;         // 408
  uint32_t exec;             // 412 callback id
  uint32_t ip;               // 416
  uint32_t loopMark;         // 420
  int32_t callDepth;         // 424
  uint32_t callStack[8];     // 428
  uint32_t eventIp;          // 460
  uint8_t bytes464[4];       // 464
};
static_assert(sizeof(ActTask) == 468);
static_assert(offsetof(ActTask, list) == 4 && offsetof(ActTask, parent) == 8);
static_assert(offsetof(ActTask, msgSlot) == 20 && offsetof(ActTask, wait) == 28);
static_assert(offsetof(ActTask, result) == 32 && offsetof(ActTask, loopCount) == 40);
static_assert(offsetof(ActTask, eventLoopCount) == 48 && offsetof(ActTask, ext) == 56);
static_assert(offsetof(ActTask, surfaceOffset) == 63 && offsetof(ActTask, groupFlags) == 65);
static_assert(offsetof(ActTask, vel) == 76 && offsetof(ActTask, radius) == 112);
static_assert(offsetof(ActTask, angle) == 118 && offsetof(ActTask, vecA) == 124);
static_assert(offsetof(ActTask, display) == 152 && offsetof(ActTask, cel) == 160);
static_assert(offsetof(ActTask, pos) == 168 && offsetof(ActTask, prev) == 400);
static_assert(offsetof(ActTask, exec) == 412 && offsetof(ActTask, ip) == 416);
static_assert(offsetof(ActTask, callDepth) == 424 && offsetof(ActTask, callStack) == 428);
static_assert(offsetof(ActTask, eventIp) == 460);

// Exec callback of a 3D task (the result is not used by the run loop).
using ActExec = int (*)(ActTask*);

// What differs between the builds.
struct ActBuild {
  const char* name;
  uint32_t recordSize, poolSize, listCount;
  uint32_t offPrev, offNext, offFree, offExec, offList;
  uint32_t listBytes;  // 2 or 4
  int32_t offDraw;     // draw word cleared on create, -1 for none
  bool nopDefault;     // a null exec becomes ACTnop
};
extern const ActBuild ACT_BUILD_KYR;
extern const ActBuild ACT_BUILD_FERNEL;

// Chooses the build; takes effect at the next ACTinit.
void ACTsetBuild(const ActBuild& build);
const ActBuild& ACTbuild();

// The 2D game's table of 256 actor addresses (filled by its scripts), cleared by the
// 2D build's ACTinit.
extern uint32_t actPointerTable[256];

// All records free in pool order, every list empty, every list word ACT_VISIBLE.
void ACTinit();

// 3D build: a task in list (0-31) with exec (ACTnop when null), null when the pool is
// empty or list is out of range. Only the links, exec and list are touched.
ActTask* ACTcreate(ActExec exec, int list);
// Either build, by callback id (0 allowed only with the 3D default); the record or null.
void* ACTcreateId(uint32_t execId, int list);
// A record of either build, typed by its exec callback (the 2D game's records).
template <class R>
R* ACTcreate(void (*exec)(R*), int list) {
  return static_cast<R*>(ACTcreateId(SPCfuncId(exec), list));
}

// Deletes a live record (null, free records, sentinels and foreign memory are
// ignored): unlinks it, zeroes it, puts it on the free list and restores its old links.
void ACTdelete(void* record);

// 3D build: one logic frame of every list in order.
void ACTexecAll();
// op 0 deletes every task of the list, 1/2 set/clear ACT_PAUSE, 3/4 clear/set
// ACT_VISIBLE; other ops and lists out of range change nothing.
void ACTlistControl(int op, int list);
void ACTdeleteList(int list);
// Tasks in all lists.
int ACTcount();
// The shared empty callback.
int ACTnop(ActTask* task);

// List flag word (0 for a list out of range) and its setter.
uint32_t ACTlistFlags(int list);
void ACTsetListFlags(int list, uint32_t flags);

// Addresses and records.
uint32_t ACTaddr(const void* record);  // 0 for anything that is not a pool record
// The pool record (live or free) at exactly addr, else null.
void* ACTrecord(uint32_t addr);
int ACTisLive(const void* record);
// A number that differs for every life of a record (0 for anything not live).
uint32_t ACTserial(const void* record);
// 3D build: the live task at addr, else null.
ActTask* ACTtask(uint32_t addr);
uint32_t ACTheadAddr(int list);  // the list's head sentinel, 0 out of range
uint32_t ACTtailAddr(int list);
int ACTlistOf(const void* record);  // run list of a live record, -1 otherwise

// Robust walk of one list: returns records in list order, never a freed one; a record
// appended to the tail during the walk is reached. Up to 32 walks may be open at once.
int ACTwalkBegin(int list);  // handle, -1 when the list is out of range or too many walks
void* ACTwalkNext(int walk);  // null at the end
void ACTwalkEnd(int walk);

// Relinking inside a run list (the scripts' move instructions); each returns 1 when done,
// 0 for a free record, the same record, or another list.
int ACTmoveToHead(void* record);
int ACTmoveToTail(void* record);
int ACTmoveBefore(void* record, void* other);
int ACTmoveAfter(void* record, void* other);
