#pragma once
// Task groups of the 3D game: a leader task and the member tasks it spawned, so that
// the leader can wait for them to start, to report done, or to leave. Scripts use
// them through instruction group 0x18 (GSQ_group), the battle code directly.
#include <cstdint>

#include "engine/act.h"

constexpr int ACT_GROUPS = 32;        // records 1-31 are groups, 0 is never used
constexpr uint8_t ACT_GROUP_LEADER = 1;
constexpr uint8_t ACT_GROUP_COUNTED = 2;

struct ActGroup {
  uint32_t leader;   // task address
  uint16_t members;  // the leader included; 0: the record is free
  uint16_t counted;  // members created with the counted flag
  uint16_t pending;  // counted members not done since the last arming
  uint16_t pad;
};
static_assert(sizeof(ActGroup) == 12);

extern ActGroup actGroups[ACT_GROUPS];

void ACTclearGroups();
// task leads the first free group and gets its first member; null when no group is
// free or the member cannot be created (the group is then given back).
ActTask* ACTcreateGroup(ActTask* task, uint8_t flags, int list, ActExec exec);
ActTask* ACTcreateMember(ActTask* task, uint8_t flags, int list, ActExec exec);
void ACTarmGroup(ActTask* task);
void ACTmemberDone(ActTask* task);
int ACTisGroupDone(ActTask* task);
int ACTisGroupBusy(ActTask* task);
void ACTleaveGroup(ActTask* task);
int ACTisLastMember(ActTask* task);
int ACTnoGroupActive();
// Deletes every task of the group but caller and the leader, counting each out.
void ACTdeleteGroup(ActTask* caller, int group);

// Instruction group 0x18, and its registration.
void GSQ_group(ActTask* task);
void GSQgroupInstall();

