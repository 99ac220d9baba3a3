#pragma once
// Task lists of the menu (version B): fixed-size task records from one static pool,
// linked into numbered run lists with a head and a tail sentinel each, one callback
// a tick, paused, hidden and delayed-start records, and the payload fields the
// menu's sprite layer and pages read. One source for every program that carries it;
// a build gives its pool size, list count and features (TSKconfigure).
#include <cstdint>

struct TaskRecord;
using TaskFunc = void (*)(TaskRecord* record);

// 16.16 fixed point.
using Fixed16 = int32_t;

enum : uint32_t {
  TSK_DELAYED = 0x10000000,  // skipped until the frame clock reaches startTime
  TSK_VISIBLE = 0x20000000,  // drawn; its area is redrawn when deleted
  TSK_PAUSED = 0x40000000,   // callback not called
};
// List flag words.
enum : uint32_t { TSKL_VISIBLE = 0x20000000, TSKL_PAUSED = 0x40000000 };
// TSKcontrol operations.
enum : int { TSKC_DELETE = 0, TSKC_PAUSE = 1, TSKC_RESUME = 2, TSKC_HIDE = 3, TSKC_SHOW = 4 };

struct TaskRecord {
  uint32_t flags;
  TaskRecord* prev;
  TaskRecord* next;
  TaskRecord* freeLink;
  TaskFunc callback;
  uint32_t countdown;  // 16 bits used
  uint32_t list;
  uint32_t startTime;
  Fixed16 x, y;
  int32_t priority;
  uint32_t cell;  // bank << 16 | cell index
  int32_t lastX, lastY, lastPriority;
  uint32_t lastCell;
  uint32_t spriteFlags;
  uint32_t lastFlags;
  int32_t animFrame;
  uint32_t animTime;
  int32_t hitX, hitY, hitW, hitH;
  uint32_t buttonFlags;
  TaskRecord* hint;
  uint32_t baseCell;
  int32_t index;
  int32_t title;
  int32_t fadeTarget, fadeCount;
};

constexpr int kTskMaxPool = 1000;
constexpr int kTskMaxLists = 20;

// Features of a build.
enum : uint32_t {
  TSKF_LIST_FLAGS = 1,  // per-list pause and visible words (TSKcontrol 1-4)
  TSKF_RECORD_BITS = 2, // the records' delayed-start and paused bits
  TSKF_MARK_DIRTY = 4,  // deleting a visible record and hiding or showing a list redraw their area
};

struct TskBuild {
  int poolSize;
  int listCount;
  uint32_t features;
  // The redraw of a screen rectangle (x, y, width, height), and a cell's size; both
  // needed by TSKF_MARK_DIRTY.
  void (*invalidate)(int x, int y, int width, int height);
  void (*cellSize)(uint32_t cell, int* width, int* height);
};
// Until configured: 1000 records, 20 lists, list words and record bits, nothing
// marked (the menu's sprite layer gives its full build, GRPtaskBuild).
void TSKconfigure(const TskBuild& build);

void TSKinit();
TaskRecord* TSKcreate(TaskFunc callback, uint32_t list);
TaskRecord* TSKcreateTail(TaskFunc callback, uint32_t list);
void TSKexec();
void TSKdelete(TaskRecord* record);
void TSKsetFuncTimer(TaskRecord* record, TaskFunc callback, uint32_t count);
void TSKcountDown(TaskRecord* record, TaskFunc callback);
void TSKsetFunc(TaskRecord* record, TaskFunc callback);
void TSKcontrol(int op, uint32_t list);

// The frame clock the delayed starts compare with (the menu sets it every frame).
void TSKsetClock(uint32_t ms);

// For the draw list and tests: a list's flag word and sentinels, and whether a record
// of the pool is live.
uint32_t TSKlistFlags(int list);
TaskRecord* TSKhead(int list);
TaskRecord* TSKtail(int list);
bool TSKisLive(const TaskRecord* record);
// A record's place in the pool (-1 for a sentinel), for data a build keeps beside it.
int TSKindex(const TaskRecord* record);
int TSKlistCount();
