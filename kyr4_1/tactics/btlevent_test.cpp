// The battle event table mode by mode, and what each spawn mode creates.
#include "kyr4_1/tactics/btlevent.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "engine/actgroup.h"
#include "engine/gsqsys.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btltesting.h"
#include "kyr4_1/tactics/tacstandin.h"

using namespace kyr::tac;

namespace {

TEST(EventTable, EveryIdHasItsMode) {
  struct Row {
    const char* mode;
    const char* ids;
  } rows[] = {
      {"none", "0-1, 48, 53, 65-68, 74-75, 83-85, 88, 93, 173, 185-187, 189-193, 203-204, 227-231, 248-251, 255-271, 273, 275, 280, 282, 287, 289, 294, 298, 303, 305, 308, 312, 315, 318, 324, 326, 330, 333, 340, 344, 348-349, 351, 355, 358, 360, 365, 367-369, 371, 375, 377-379, 383-384, 386, 390, 392-397, 402, 404-405, 410, 415, 422, 429, 434-511, 516-527, 529-544"},
      {"caller", "2-5, 8, 10-11, 54, 57, 107, 121-123, 130-132, 139-141, 149-150, 153, 155, 157, 162, 168, 178-179, 183-184, 188, 306, 328, 331, 339, 356, 362, 374, 387, 398, 401, 403, 406, 413, 416-421, 423-424, 427, 432-433, 528"},
      {"place", "12-14, 71-72, 167, 322-323, 325, 329, 335, 337, 341, 376, 512-515"},
      {"targets", "16-26, 29, 42-43, 45, 56, 58-59, 61-64, 69-70, 73, 76, 81-82, 86-87, 89-92, 102-106, 108-109, 112-114, 117-118, 126-127, 134, 136, 138, 145, 148, 154, 156, 158-161, 163-166, 169-172, 175-177, 180-182, 205, 208, 211, 214, 217-226, 232-247, 252-254, 272, 274, 276, 281, 285, 291-293, 295-297, 299-302, 304, 307, 309-311, 314, 334, 336, 338, 342, 346, 352-354, 361, 364, 370, 372, 380-382, 389, 391, 399-400, 411-412, 425-426, 428, 430-431"},
      {"group", "50-52, 77-80, 207, 210, 213, 216, 345"},
      {"path", "27-28, 30-41, 44, 46-47, 49, 55, 60, 94-101, 110-111, 115-116, 119-120, 124-125, 128-129, 133, 135, 137, 142-144, 146-147, 151-152, 174, 194-202, 206, 209, 212, 215, 277-279, 283-284, 286, 288, 290, 313, 316-317, 319-321, 327, 332, 343, 347, 350, 357, 359, 363, 366, 373, 385, 388, 407-409, 414"},
      {"number", "6"},
      {"amount", "7"},
      {"mark", "9"},
      {"banner", "15"},
  };
  const std::map<std::string, int> counts = {{"none", 210},  {"caller", 56}, {"place", 18}, {"targets", 153},
                                             {"group", 12},  {"path", 92},   {"number", 1}, {"amount", 1},
                                             {"mark", 1},    {"banner", 1}};
  std::vector<std::string> seen(BTL_EVENT_IDS);
  for (const Row& r : rows) {
    std::stringstream in(r.ids);
    std::string part;
    int n = 0;
    while (std::getline(in, part, ',')) {
      int a = 0, b = 0;
      if (std::sscanf(part.c_str(), "%d-%d", &a, &b) < 2) b = a;
      for (int id = a; id <= b; id++, n++) {
        EXPECT_TRUE(seen[size_t(id)].empty()) << id;
        seen[size_t(id)] = r.mode;
        EXPECT_STREQ(BTLspawnModeName(BTLspawnMode(id)), r.mode) << id;
      }
    }
    EXPECT_EQ(n, counts.at(r.mode)) << r.mode;
  }
  for (int id = 0; id < BTL_EVENT_IDS; id++) EXPECT_FALSE(seen[size_t(id)].empty()) << id;
  EXPECT_EQ(BTLspawnMode(-1), BTL_SPAWN_NONE);
  EXPECT_EQ(BTLspawnMode(545), BTL_SPAWN_NONE);
}

}  // namespace
