// Task groups called directly, as the battle code does.
#include "engine/actgroup.h"

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

// Each test starts with a fresh task pool, an empty group table (it is global, so records would
// outlive a test) and a live leader in no group.
struct Groups : ::testing::Test {
  plat::Sandbox sb;
  ActTask* leader = nullptr;
  void SetUp() override {
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    ACTclearGroups();
    leader = ACTcreate(nullptr, 0);
  }
};

}  // namespace

TEST_F(Groups, CountedMembersReportDoneUncountedDoNot) {
  ActTask* a = ACTcreateGroup(leader, ACT_GROUP_COUNTED, 1, nullptr);
  ASSERT_TRUE(a);
  ActTask* b = ACTcreateMember(leader, ACT_GROUP_COUNTED, 1, nullptr);
  ActTask* c = ACTcreateMember(leader, ACT_GROUP_COUNTED, 1, nullptr);
  ActTask* u = ACTcreateMember(leader, 0, 1, nullptr);
  ActGroup& g = actGroups[leader->group];
  // The leader and four members make 5; u lacks the counted flag, so counted is 3.
  EXPECT_EQ(g.members, 5);
  EXPECT_EQ(g.counted, 3);
  EXPECT_EQ(leader->groupFlags, ACT_GROUP_LEADER);
  EXPECT_TRUE(ACTisGroupDone(leader));
  EXPECT_FALSE(ACTisGroupBusy(leader));
  ACTarmGroup(a);  // only the leader arms
  EXPECT_EQ(g.pending, 0);
  ACTarmGroup(leader);
  EXPECT_TRUE(ACTisGroupBusy(leader));
  ACTmemberDone(u);
  ACTmemberDone(a);
  ACTmemberDone(a);  // twice counts twice
  // 3 armed, less two reports from a; u's report has no effect.
  EXPECT_EQ(g.pending, 1);
  EXPECT_FALSE(ACTisGroupDone(leader));
  ACTmemberDone(b);
  ACTmemberDone(c);  // never below 0
  EXPECT_EQ(g.pending, 0);
  EXPECT_TRUE(ACTisGroupDone(leader));
  // Leaving keeps the counted number for the next arming.
  ACTleaveGroup(a);
  EXPECT_EQ(a->group, 0);
  EXPECT_EQ(g.members, 4);
  ACTarmGroup(leader);
  // a has left, yet arming copies counted, which leaving does not lower: 3 again, with 4 members.
  EXPECT_EQ(g.pending, 3);
}

TEST_F(Groups, DeleteGroupKeepsCallerAndLeader) {
  ActTask* a = ACTcreateGroup(leader, ACT_GROUP_COUNTED, 2, nullptr);
  // b sits on another list than a and c, and other shares list 2 without being in the group:
  // membership decides, not the list.
  ActTask* b = ACTcreateMember(leader, ACT_GROUP_COUNTED, 3, nullptr);
  ActTask* c = ACTcreateMember(leader, 0, 2, nullptr);
  ActTask* other = ACTcreate(nullptr, 2);
  int gid = leader->group;
  ACTarmGroup(leader);
  ACTdeleteGroup(b, gid);
  EXPECT_FALSE(ACTisLive(a));
  EXPECT_FALSE(ACTisLive(c));
  EXPECT_TRUE(ACTisLive(b));
  EXPECT_TRUE(ACTisLive(leader));
  EXPECT_TRUE(ACTisLive(other));
  EXPECT_EQ(actGroups[gid].members, 2);
  EXPECT_EQ(actGroups[gid].pending, 1);  // a reported done on its way out
  EXPECT_FALSE(ACTisLastMember(leader));
  ACTleaveGroup(b);
  EXPECT_TRUE(ACTisLastMember(leader));
  ACTleaveGroup(leader);
  // The last one out resets the whole record, so the leader address is 0 as well.
  EXPECT_EQ(actGroups[gid].members, 0);
  EXPECT_EQ(actGroups[gid].leader, 0u);
  EXPECT_TRUE(ACTnoGroupActive());
}

TEST_F(Groups, TasksDeletedOtherwiseStayCounted) {
  ActTask* a = ACTcreateGroup(leader, 0, 1, nullptr);
  int gid = leader->group;
  ACTdelete(a);
  // ACTdelete does not count the task out: the leader and a are still counted, until
  // ACTclearGroups resets the record.
  EXPECT_EQ(actGroups[gid].members, 2);
  EXPECT_FALSE(ACTisLastMember(leader));
  ACTclearGroups();
  EXPECT_EQ(leader->group, 0);
  EXPECT_TRUE(ACTnoGroupActive());
}

TEST_F(Groups, ThirtyOneGroupsAtMostAndAFailedMemberGivesTheGroupBack) {
  ActTask* leaders[32];
  for (int i = 0; i < 31; i++) {
    leaders[i] = ACTcreate(nullptr, 0);
    ASSERT_TRUE(ACTcreateGroup(leaders[i], 0, 0, nullptr)) << i;
    // The lowest free record is taken, so the leaders get 1 to 31 in order and none is left for a
    // 32nd group.
    EXPECT_EQ(leaders[i]->group, i + 1);
  }
  int before = ACTcount();
  EXPECT_EQ(ACTcreateGroup(leader, 0, 0, nullptr), nullptr);
  EXPECT_EQ(leader->group, 0);
  EXPECT_EQ(ACTcount(), before);
  ACTclearGroups();
  // Pool full: the member cannot be made and the group is not kept.
  while (ACTcreate(nullptr, 5)) {
  }
  leader->group = 0;
  // Record 1 is claimed first and then given back, which restores the leader's group and flags.
  EXPECT_EQ(ACTcreateGroup(leader, 0, 0, nullptr), nullptr);
  EXPECT_EQ(leader->group, 0);
  EXPECT_EQ(leader->groupFlags, 0);
  EXPECT_TRUE(ACTnoGroupActive());
}

TEST_F(Groups, NoGroupAndGroupBytesPastTheTable) {
  EXPECT_TRUE(ACTisGroupDone(leader));
  EXPECT_FALSE(ACTisGroupBusy(leader));
  EXPECT_TRUE(ACTisLastMember(leader));
  EXPECT_EQ(ACTcreateMember(leader, 0, 0, nullptr), nullptr);
  leader->group = 200;
  // 200 is past the 32 records, so the lookup gives null and the leader acts as a task with no
  // group.
  EXPECT_EQ(ACTcreateMember(leader, 0, 0, nullptr), nullptr);
  ACTleaveGroup(leader);
  ACTarmGroup(leader);
  EXPECT_TRUE(ACTisGroupDone(leader));
}
