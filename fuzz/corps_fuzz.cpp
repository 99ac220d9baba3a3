// The corps data image "seq_dat.cfs" loaded into bank 2 and read through the corps
// records: every member equipped again and recomputed (item and skill pointers of the
// data), the squad grade, and every record dumped.
#include <vector>

#include "fuzz/fuzzenv.h"
#include "kyr4_1/tactics/crp.h"
#include "tools/discs/tacdump.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  if (!TACloadImage(std::vector<uint8_t>(data, data + size), nullptr)) return 0;
  for (int id = 0; id < CRP_MEMBER_RECORDS; id++) {
    Member* m = CRPmember(id);
    if (!m) continue;
    for (int slot = 0; slot < 4; slot++) CRPequip(m, m->equip[slot], slot);
    CRPrecomputeMember(m);
  }
  CorpsBlock* c = CRPcorps();
  c->squadAt[0] = 0;
  Squad* q = CRPsquad(0);
  q->members[0] = 1, q->members[1] = 2, q->mission = 0;
  CRPgetSquadGrade();
  TACdumpImage();
  return 0;
}
