#include "tools/discs/sampledisc.h"

#include "tools/discs/frn2sample.h"
#include "tools/discs/kyrsample.h"
#include "tools/discs/menudisc.h"

int SDwriteDisc(const std::string &root, std::string *err) {
  MenuDiscOptions menu;
  menu.sample = true;
  // The menu first: its stand-ins of the games' program files stay beside the games'
  // own files, which the programs of this system stand in for.
  if (!MENUwriteDisc(root, err, menu)) return 0;
  return FRN2writeSampleGame(root, err) && KYRwriteSampleGame(root, err) ? 1 : 0;
}
