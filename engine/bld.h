#pragma once
// The engine's build for one program. The modules the programs carry (archives, angle
// maths and random, tasks, input, the script stores, wave sound and the MIDI player)
// differ between them in parameters and some behaviour; a program chooses all of them
// with this one call, before it starts any of them. The menu carries only the input
// and the maths, the saver only the maths; a tool that runs one module of a game
// names the parts it runs.
enum BldProgram { BLD_FERNEL2, BLD_KYR4_1, BLD_MENU, BLD_SAVER };
enum : unsigned {
  BLD_FILES = 1,     // the archives (FLDsetBuild)
  BLD_MATHS = 2,     // angle maths and random (MTHsetBuild)
  BLD_ACTORS = 4,    // the task lists (ACTsetBuild)
  BLD_INPUT = 8,     // input (INPsetBuild)
  BLD_SCRIPTS = 16,  // the script stores (GSQsetBuild)
  BLD_SOUND = 32,    // wave sound and the MIDI player (SNDconfigure)
  BLD_ALL = 63,
};
// Selects the program's build of the parts named (those the program carries).
void BLDselect(BldProgram program, unsigned parts = BLD_ALL);
