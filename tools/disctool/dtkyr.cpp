// disctool kyr disc: the 3D game's part of the sample disc.
#include <cstdio>

#include "tools/disctool/disctool.h"
#include "tools/discs/kyrsample.h"

int dtKyr(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf("disctool kyr disc DIR   (the sample game: DIR/Kyr4_1 with its four archives; "
                "then run Kyr4_1 --disc DIR)\n");
    return 0;
  }
  if (args.size() != 2 || args[0] != "disc") return dtFail("usage: disctool kyr disc DIR");
  std::string err;
  if (!KYRwriteSampleGame(args[1], &err)) return dtFail(err);
  return 0;
}
