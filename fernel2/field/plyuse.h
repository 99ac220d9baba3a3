#pragma once
// The use of the player's two hands (PLYattack, declared with the player in ply.h):
// weapon combos, heavy strikes, charged attacks and pad commands, the shield, the four
// spells and the seven tools. It starts the attack objects and the shots, sets the
// player's timers and animation bits and breaks worn-out items.
#include "fernel2/field/ply.h"
