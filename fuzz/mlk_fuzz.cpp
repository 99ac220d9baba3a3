// ".mlk" music libraries and the Standard MIDI Files in them, loaded and played a
// little by the MIDI player. The first byte picks the game (bit 7: the 2D game, whose
// songs may be CNX-packed) and the song number.
#include "engine/bld.h"
#include "engine/snd.h"
#include "fuzz/fuzzenv.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "services/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::prefix();
  std::string path = fuzz::putFile("a.mlk", data + 1, size - 1);
  BLDselect(data[0] & 0x80 ? BLD_FERNEL2 : BLD_KYR4_1, BLD_SOUND);
  fuzz::run([&] {
    if (MIDinit() && MIDload(0, path.c_str(), data[0] & 0x7F)) {
      MIDplay(0);
      for (int i = 0; i < 20; i++) {
        plat::headless::advanceClock(50);
        plat::pumpEvents();
      }
      MIDstop();
      MIDunload(0);
    }
  });
  MIDterm();
  return 0;
}
