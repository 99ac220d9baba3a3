/*
 * Decodes one battle control instruction at the task's ip, calls the queue or turn code for its
 * sub-op, and decides where the script goes on. A query such as a tick turns its result into a
 * jump or a step, so the battle loop itself lives in the script. BTLinstallControl must have run
 * before scripts can reach the handler through its group.
 */
#include "kyr4_1/tactics/btlctrl.h"

#include "engine/gsq.h"
#include "kyr4_1/tactics/btlqueue.h"
#include "kyr4_1/tactics/btlturn.h"

namespace kyr::tac {

namespace {

// Jumps to the first operand word when taken, else steps over the 8-byte instruction.
void branch(ActTask* t, const uint8_t* in, bool taken) { t->ip = taken ? LEget32(in + 4) : t->ip + 8; }

}  // namespace

void GSQ_BTLCTRL(ActTask* t) {
  const uint8_t* w = GSQinstr(t, 4);
  if (!w) return;
  int sub = w[1];
  uint32_t size = 4;
  switch (sub) {
    case 1: case 2: case 3: case 16: case 17: case 33: case 34: case 36: case 50: case 51: case 66: case 69:
      size = 8;
      break;
    case 35: case 53:
      size = 12;
      break;
    default:
      break;
  }
  // The first fetch covers just the instruction word, enough to learn the sub-op. Longer forms are
  // fetched again at full size before an operand is read, and a null result leaves ip where it
  // was.
  const uint8_t* in = size > 4 ? GSQinstr(t, size) : w;
  if (!in) return;
  uint8_t flag = in[2];
  switch (sub) {
    case 0: BTLstart(); t->ip += 4; break;
    case 1: btlTie = 0; branch(t, in, true); break;
    case 2: branch(t, in, BTLtickGauges() != 0); break;
    case 3: BTLterm(); branch(t, in, true); break;
    case 16: branch(t, in, BTLtickStates() != 0); break;
    case 17: branch(t, in, BTLexecuteAction() != 0); break;
    case 31: BTLstartDisplays(); t->ip += 4; break;
    case 33: case 34: t->ip += 8; break;
    case 35: t->ip += 12; break;
    case 36: branch(t, in, !BTLisBusy()); break;
    case 39: BTLdropShown(); t->ip += 4; break;
    case 48: BTLclearEvents(); t->ip += 4; break;
    case 49: BTLdeleteEvents(); t->ip += 4; break;
    case 50: BTLaddEvent(LEget32(in + 4)); t->ip += 8; break;
    case 51: BTLremoveEvent(LEget32(in + 4), flag); t->ip += 8; break;
    // Here and in 53 the ip moves on before the call, since the event code can run other scripts
    // or create tasks.
    case 52: t->ip += 4; BTLcheckEvents(); break;
    case 53: {
      uint32_t event = LEget32(in + 4), script = LEget32(in + 8);
      t->ip += 12;
      BTLlaunchEvent(event, script, flag);
      break;
    }
    case 64: BTLsetSuspended(flag); t->ip += 4; break;
    case 65:
      // Waiting means yielding with ip unchanged, so the same instruction is tested again on the
      // next run; 68 waits the same way.
      if (BTLhasProvisional()) gsqYield = 1;
      else t->ip += 4;
      break;
    case 66: branch(t, in, BTLhasProvisional() != 0); break;
    case 67: BTLendEvent(t); t->ip += 4; break;
    case 68:
      if (BTLeventRunning()) gsqYield = 1;
      else t->ip += 4;
      break;
    case 69: branch(t, in, BTLeventRunning() != 0); break;
    default: t->ip += 4; break;
  }
}

void BTLinstallControl() { GSQsetGroupHandler(GSQ_BTLCTRL_GROUP, &GSQ_BTLCTRL); }

}  // namespace kyr::tac
