/*
 * Keeps a table of task groups so that a leader can wait on its members. Creating a group claims a
 * free record, arming copies its counted number into pending, and done reports lower pending until
 * the wait tests change their answer. Script instructions reach the same functions through a
 * handler that either steps past its instruction or yields to try it again.
 */
#include "engine/actgroup.h"

#include <cstring>

#include "engine/gsq.h"
#include "platform/debug.h"

ActGroup actGroups[ACT_GROUPS];

namespace {

// The group record of a task, null when it has none (a group byte that scripts set
// past the table counts as none).
ActGroup* groupOf(const ActTask* task) {
  if (!task || task->group == 0 || task->group >= ACT_GROUPS) return nullptr;
  return &actGroups[task->group];
}

ActGroup* activeGroupOf(const ActTask* task) {
  ActGroup* g = groupOf(task);
  return g && g->members ? g : nullptr;
}

// Emptying the record wipes leader, counted and pending too, so the next group to claim it starts
// from zero.
void countOut(ActGroup& g) {
  if (g.members) g.members--;
  if (g.members == 0) g = ActGroup{};
}

}  // namespace

void ACTclearGroups() {
  for (int i = 1; i < ACT_GROUPS; i++) {
    if (!actGroups[i].members) continue;
    ACTdeleteGroup(nullptr, i);
    // The leader may be gone (or its record reused by now): only a live task that
    // still names this group is changed.
    ActTask* leader = ACTtask(actGroups[i].leader);
    if (leader && leader->group == i) leader->group = 0;
    actGroups[i] = ActGroup{};
  }
}

ActTask* ACTcreateGroup(ActTask* task, uint8_t flags, int list, ActExec exec) {
  if (!ACTisLive(task)) return nullptr;
  int i = 1;
  while (i < ACT_GROUPS && actGroups[i].members) i++;
  if (i == ACT_GROUPS) return nullptr;
  uint8_t oldGroup = task->group, oldFlags = task->groupFlags;
  // The group byte and the member count must be set before ACTcreateMember, which finds the group
  // through them and refuses a record with no members.
  task->group = uint8_t(i);
  task->groupFlags |= ACT_GROUP_LEADER;
  actGroups[i].leader = ACTaddr(task);
  actGroups[i].members++;
  ActTask* member = ACTcreateMember(task, flags, list, exec);
  if (!member) {
    // Without its member the group would stay claimed for good.
    actGroups[i] = ActGroup{};
    task->group = oldGroup;
    task->groupFlags = oldFlags;
  }
  return member;
}

ActTask* ACTcreateMember(ActTask* task, uint8_t flags, int list, ActExec exec) {
  ActGroup* g = activeGroupOf(task);
  if (!g) return nullptr;
  ActTask* t = ACTcreate(exec, list);
  if (!t) return nullptr;
  t->group = task->group;
  t->groupFlags = flags;
  g->members++;
  // pending is left alone, so a member added after arming is not waited for until the next arming.
  if (flags & ACT_GROUP_COUNTED) g->counted++;
  return t;
}

void ACTarmGroup(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  if (g && g->leader == ACTaddr(task)) g->pending = g->counted;
}

void ACTmemberDone(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  // Reports are not tied to a member: one counted task reporting twice takes two off. The test
  // above 0 keeps the unsigned count from wrapping to 65535.
  if (g && (task->groupFlags & ACT_GROUP_COUNTED) && g->pending > 0) g->pending--;
}

int ACTisGroupDone(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  // pending is 0 until the leader arms, so a group not yet armed also answers done.
  return !g || g->pending == 0;
}

int ACTisGroupBusy(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  return g && g->pending != 0;
}

void ACTleaveGroup(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  if (!g) return;
  // Must come before countOut and the clearing of task->group, since it looks the group up again
  // and needs a record that still has members.
  ACTmemberDone(task);
  countOut(*g);
  task->group = 0;
}

int ACTisLastMember(ActTask* task) {
  ActGroup* g = activeGroupOf(task);
  return !g || g->members < 2;
}

int ACTnoGroupActive() {
  for (int i = 1; i < ACT_GROUPS; i++)
    if (actGroups[i].members) return 0;
  return 1;
}

void ACTdeleteGroup(ActTask* caller, int group) {
  if (group <= 0 || group >= ACT_GROUPS || !actGroups[group].members) return;
  ActGroup& g = actGroups[group];
  // Copied because countOut may reset the record while the walk still compares against it.
  uint32_t leader = g.leader;
  for (int list = 0; list < int(ACTbuild().listCount); list++) {
    int w = ACTwalkBegin(list);
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w))) {
      if (t->group != group || t == caller || ACTaddr(t) == leader) continue;
      ACTmemberDone(t);
      countOut(g);
      ACTdelete(t);
    }
    ACTwalkEnd(w);
  }
}

void GSQ_group(ActTask* task) {
  const uint8_t* in = GSQinstr(task, 4);
  if (!in) return;
  uint8_t sub = in[1], b2 = in[2], b3 = in[3];
  // A waiting sub-op goes on when its condition holds, else runs again next frame.
  auto waitUntil = [task](int condition) {
    if (condition) task->ip += 4;
    else gsqYield = 1;
  };
  switch (sub) {
    case 0:
      // Past the word first: a member clearing the groups deletes itself.
      task->ip += 4;
      ACTclearGroups();
      break;
    case 1:
    case 2: {
      // The creating forms are 8 bytes long: the word after the instruction is where the new
      // task's script starts.
      uint32_t target = SPCread32(task->ip + 4);
      ActTask* t = sub == 1 ? ACTcreateGroup(task, b2, b3, GSQrun) : ACTcreateMember(task, b2, b3, GSQrun);
      if (t) t->ip = target;
      task->result = int32_t(ACTaddr(t));
      task->ip += 8;
      break;
    }
    case 3: ACTarmGroup(task); task->ip += 4; break;
    case 4: ACTmemberDone(task); task->ip += 4; break;
    case 5:
    case 6: waitUntil(ACTisGroupBusy(task)); break;
    case 7:
    case 8: waitUntil(ACTisGroupDone(task)); break;
    case 9: ACTleaveGroup(task); task->ip += 4; break;
    case 10:
    case 11: waitUntil(ACTisLastMember(task)); break;
    case 12:
      ACTdeleteGroup(task, task->group);
      task->ip += 4;
      break;
    case 13:
    case 14: waitUntil(ACTnoGroupActive()); break;
    default: GSQfault(task, "no task-group sub-op"); break;
  }
}

void GSQgroupInstall() { GSQsetGroupHandler(0x18, GSQ_group); }
