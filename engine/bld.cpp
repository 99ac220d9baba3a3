/*
 * Turns one program choice into the build setting of each module whose bit is in parts. The menu
 * and the saver return early, so bits for modules they lack change nothing.
 */
#include "engine/bld.h"

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/mth.h"
#include "engine/snd.h"

void BLDselect(BldProgram program, unsigned parts) {
  if (program == BLD_MENU) {
    if (parts & BLD_MATHS) MTHsetBuild(MTH_BUILD_MENU);
    if (parts & BLD_INPUT) INPsetBuild(INP_MENU);
    return;
  }
  if (program == BLD_SAVER) {
    if (parts & BLD_MATHS) MTHsetBuild(MTH_BUILD_SAVER);
    return;
  }
  // Only the two games get this far, so one flag picks the side for every module below.
  bool fernel = program == BLD_FERNEL2;
  if (parts & BLD_FILES) FLDsetBuild(fernel ? FLD_BUILD_2D : FLD_BUILD_3D);
  if (parts & BLD_MATHS) MTHsetBuild(fernel ? MTH_BUILD_FERNEL : MTH_BUILD_KYR);
  if (parts & BLD_ACTORS) ACTsetBuild(fernel ? ACT_BUILD_FERNEL : ACT_BUILD_KYR);
  if (parts & BLD_INPUT) INPsetBuild(fernel ? INP_FERNEL2 : INP_KYR4_1);
  if (parts & BLD_SCRIPTS) GSQsetBuild(fernel ? GSQ_BUILD_FERNEL : GSQ_BUILD_KYR);
  if (parts & BLD_SOUND) {
    // The 2D game's refused archive or song ends the program: its sound build's default.
    SndBuild snd;
    snd.program = fernel ? SND_FERNEL2 : SND_KYR4_1;
    SNDconfigure(snd);
  }
}
