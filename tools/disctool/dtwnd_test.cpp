// disctool wnd as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Cell numbers run along the rows: at 85,25 with cells of 40 x 20, column 2 of row 1 in three
// columns is 5. A closed slot comes back with a new id (alloc 1 3), and cursor 9 of a page of 4
// needs scroll 6, as 9 - 4 + 1.
TEST(Disctool, WndRunsWindowOperations) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb,
                       "wnd run 'alloc; alloc; alloc; close 1; alloc; define 0 0 0 0 0 40 20 3 2 0x8000; "
                       "define 3 100 30 50 30 40 20 2 2 0x8000; hit 105 35; hit 99 35; cell 0 85 25; cell 1 150 60; "
                       "cursor 3; cursor 3; cursor 9; state get 5 0; state set 5 2 -7; state get 5 2; "
                       "clamp 10 4 9 0; clamp 10 4 -1 0 wrap; clamp 20 8 7 0 margin 2 4 1'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "alloc 0 0\nalloc 1 1\nalloc 2 2\nalloc 1 3\nhit 1\nhit 0\ncell 5\ncell 3\ncursor 0\ncursor 1\n"
            "cursor -1\nstate 0\nstate -7\nclamp cursor 9 scroll 6\nclamp cursor 9 scroll 6\n"
            "clamp cursor 7 scroll 2\n");
  EXPECT_EQ(disctool(sb, "wnd run 'jump 3'").code, 1);
}
