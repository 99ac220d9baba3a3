// A 3D script image run for three frames over a small corps data image with the corps
// group's own commands: the map, status-display and tool commands take any operand
// bytes and any task fields. The game's display calls answer with the tools'
// stand-ins.
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "fuzz/fuzzenv.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "tools/discs/kyrfake.h"
#include "tools/discs/tacdump.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  static std::vector<uint8_t> corps;
  if (corps.empty())
    TACbuildImage("member 1 id=1 level=98 hp=5 maxHp=9 growthFixed=1,1 growthRange=200,3 growthBalance=-9,9\n"
                  "member 2 id=2 level=3\nitem 5 price=10\nmission 0 area=0x97\n",
                  corps, nullptr);
  std::vector<uint8_t> image(data, data + size);
  if (!CNXgetSize(image.data(), image.size())) image = CNXencode(image.data(), image.size());
  if (!TACloadImage(corps, nullptr)) return 0;
  appOptions = CRP_OPTIONS;
  CRPresetCommands();
  CRPresetManagement();
  CRPinstallGroup();
  CorpsBlock* c = CRPcorps();
  c->squadAt[0] = 0;
  CRPsquad(0)->members[0] = 1, CRPsquad(0)->members[3] = 2;
  BTLclearSlots();
  btlCombatants[0] = CRPcombatant(0), btlCombatants[7] = CRPcombatant(7);
  fuzz::run([&] {
    if (OVLloadPacked(&ovlBankTable[1], image.data(), uint32_t(image.size()), ovlBankTable[0].committed, 1)) {
      ActTask* t = ACTcreate(&GSQrun, 0);
      t->ip = SPCread32(GSQbankEntries(1));
      gsqVars[CRP_MAP_VIEW_VAR] = int32_t(ACTaddr(ACTcreate(nullptr, 5)));
      kyrFakeRunFrames(3);
    }
  });
  BTLclearSlots();
  return 0;
}
