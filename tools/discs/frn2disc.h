#pragma once
// A small disc for runs of Fernel2: the folder Fernel2 with the game's archive
// "frn2nd.fld", its wave bank "dat\frn2nd.wlk", its music library "dat\frn2nd.mlk"
// (18 short songs), "dat\version.dat", the tunnel's textures "cnx\f_tbl.cnx" and
// "cnx\f_tbl2.cnx" and the sheets of the title, the mode the game starts in. Made for
// tests and for trying the program.
#include <string>

struct Frn2DiscOptions {
  bool version = true;  // write dat\version.dat
};
// Writes the disc's files below the host folder dir; false with a message on failure.
bool FRN2writeDisc(const std::string& dir, const Frn2DiscOptions& options = {}, std::string* error = nullptr);
