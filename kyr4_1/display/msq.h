#pragma once
// The message runner: 16 message slots, each running one text of a loaded script
// image into a text cell, one frame at a time, and the '$' control codes embedded in
// the texts (windows, waits, font, colour, scale and speed, jumps, calls and returns,
// variable and field lists, numbers and names from the game's tables, portraits,
// speaker lists, the background box and script tasks).
//
// Texts come from the script space and are never trusted: an address that does not
// resolve, a full or empty return stack, a slot index outside the table or a text
// that loops without yielding end the message (or this frame's run) with a
// diagnostic; codes and forms without a meaning step over their length.
//
// The engine calls these through its display interface (MSQregister); the names
// there live in namespace kyr, these in kyr::msq.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/display/msqtext.h"

namespace kyr::msq {

constexpr int kReturnDepth = 5;
constexpr int kSpeakers = 7;
constexpr uint32_t kConfirmMask = 0x0F00, kSkipMask = 0xFF08;
constexpr int kRunBudget = 65536;  // codes and characters of one frame's run
constexpr int kBoxList = 25;

extern MessageSlot msqSlots[kMessageSlots];

struct MsqState {
  uint32_t yield;   // ends this frame's run
  uint32_t skip;    // the character delay was skipped for the rest of the frame
  uint8_t latch;    // the confirm or skip key was seen down; its release is awaited
  int32_t runLength;
  uint32_t runStart;
  uint8_t speakers[kSpeakers];
  int32_t speakerCount, speakerCursor;
};
extern MsqState msqState;

// The box task of code 55: its fields after the display part.
struct MsqBox {
  uint8_t state, step, count, pad;
  uint16_t x, y, width, height, startX, startY;
};
constexpr uint32_t kBoxDataOffset = 272;
MsqBox* MSQbox(ActTask* task);
// The slot's box task when it is still the one the slot made, else null.
ActTask* MSQslotBox(int slot);

ActTask* MSQstart(uint32_t text, int list);
// -1 when every slot is taken.
int MSQallocSlot(uint32_t text, ActTask* owner);
int MSQisActive();
int MSQrun(ActTask* task);
int MSQframeExec(ActTask* task);

// All slots free and zero, the module state cleared (start-up and tests).
void MSQresetSlots();
// Hands the runner to the engine's message operation.
void MSQregister();

// What the codes read of the tactical game (select record, names, portraits, the
// speaker list, the grade jump and the item help): its current squad, the records and
// status of its corps, the squad's grade, a window's state values and the script data
// tables. The tactical code stands above the display and registers these at start-up
// (CRPregisterMessageQueries, kyr4_1/tactics/crp.h); until it does, there is no squad,
// no record, no window and no table.
struct MsqTactics {
  int (*squadNo)();                 // the current squad 0-3, -1 for none
  // The member id at position 0-3 of the current squad, 4 its leader's position; 0
  // for an empty position, -1 when there is no current squad.
  int (*squadMember)(int pos);
  uint32_t (*squadAddr)(int n);     // script address of squad record 0-3, else 0
  uint32_t (*memberAddr)(int id);   // of member record 0-33, else 0
  uint8_t (*memberStatus)(int id);  // the corps' status byte of member 1-16, 0 without a corps
  int (*squadGrade)();
  int (*windowValue)(int window, int n);  // value n of the window's state record
  uint32_t (*table)(int k);         // data table 0-8 of the script data (0 for none)
};
// The number of member records, of item rows and of mission rows in those tables.
constexpr int kMemberRecords = 34, kItemRows = 544, kMissionRows = 256;
void MSQsetTactics(const MsqTactics& queries);

// What the runner shows, for tools and tests (null: nothing is told).
enum MsqEventKind { MSQ_EVENT_TEXT, MSQ_EVENT_OPEN, MSQ_EVENT_CLEAR, MSQ_EVENT_END };
struct MsqEvent {
  MsqEventKind kind;
  int slot;
  int x, y;            // text: where the run starts on the layer
  const char* text;    // text: the bytes drawn
  int count;           // text: their number
  int cell;            // open, clear
};
using MsqEventLog = void (*)(const MsqEvent& event);
void MSQsetEventLog(MsqEventLog log);

}  // namespace kyr::msq
