#pragma once
// The 2D game's pad words, read once per logic pass from key map 0, and the player's
// direction history matched against tables of direction sequences (dash and the
// sword techniques).
#include <cstdint>

extern uint16_t padHeld;     // the pad word of this pass
extern uint16_t padPrev;     // the previous pass's padHeld
extern uint16_t padPressed;  // newly pressed this pass
extern uint32_t padHistory[128];
extern uint32_t padHistoryPos;  // where the next direction code goes

// Direction codes.
enum : uint32_t { PAD_NONE = 0, PAD_UP = 1, PAD_UPRIGHT, PAD_RIGHT, PAD_DOWNRIGHT, PAD_DOWN, PAD_DOWNLEFT,
                  PAD_LEFT, PAD_UPLEFT };

// A command set: 8 commands of 64 words, (direction, frame limit) pairs from the last
// input back to the first, ended by direction 99; a first word 999 ends the set.
using PadCommandSet = uint32_t[8][64];
enum : uint32_t { PAD_CMD_END = 99, PAD_SET_END = 999 };
// The player's table, one set per facing (0 up, 1 right, 2 down, 3 left); commands
// 1 CRITICAL, 2 DASH, 3 YOKONAGI-A, 4 YOKONAGI-B.
extern const PadCommandSet PlayerCommands[4];

// The script's copies of padPressed and padHeld (its words between the game
// variables and flags); null leaves them alone.
void PADsetScriptWords(uint32_t* pressed, uint32_t* held);

uint16_t PADupdate();
uint32_t PADdirection(uint32_t pad);
void PADrecord(uint32_t pad);
void PADclearHistory();
// The number (from 1) of the first command of PlayerCommands[set] that matches the
// history, or 0; a set outside 0-3 gives 0.
int PADmatchCommand(int set);
