#include "tools/sampledisc.h"

#include "tools/fielddisc.h"
#include "tools/kyrdisc.h"
#include "tools/menudisc.h"

int SDwriteDisc(const std::string &root, std::string *err) {
  MenuDiscOptions menu;
  menu.sample = true;
  // The menu first: its stand-ins of the games' program files stay beside the games'
  // own files, which the programs of this system stand in for.
  if (!MENUwriteDisc(root, err, menu)) return 0;
  if (!FIELDwriteDisc(root, {}, err)) return 0;
  KyrDisc kyr = KYRdefaultDisc();
  if (!KYRaddFonts(kyr)) {
    if (err) *err = "no font for the 3D game's text";
    return 0;
  }
  return KYRwriteDisc(root, kyr, err) ? 1 : 0;
}
