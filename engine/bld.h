#pragma once
// The engine's build for one game. The modules both games carry (archives, angle maths
// and random, tasks, input, the script stores, wave sound and the MIDI player) differ
// between them in parameters and some behaviour; a program chooses all of them with
// this one call, before it starts any of them.
enum BldProgram { BLD_FERNEL2, BLD_KYR4_1 };
void BLDselect(BldProgram program);
