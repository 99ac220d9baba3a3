#include "engine/bld.h"

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/mth.h"
#include "engine/snd.h"

void BLDselect(BldProgram program) {
  bool fernel = program == BLD_FERNEL2;
  FLDsetBuild(fernel ? FLD_BUILD_2D : FLD_BUILD_3D);
  MTHsetBuild(fernel ? MTH_BUILD_FERNEL : MTH_BUILD_KYR);
  ACTsetBuild(fernel ? ACT_BUILD_FERNEL : ACT_BUILD_KYR);
  INPsetBuild(fernel ? INP_FERNEL2 : INP_KYR4_1);
  GSQsetBuild(fernel ? GSQ_BUILD_FERNEL : GSQ_BUILD_KYR);
  // The 2D game's refused archive or song ends the program: its sound build's default.
  SndBuild snd;
  snd.program = fernel ? SND_FERNEL2 : SND_KYR4_1;
  SNDconfigure(snd);
}
