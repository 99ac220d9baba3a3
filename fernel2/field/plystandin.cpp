/*
 * Loads the player's cel sheet; acting and taking damage do nothing here.
 */
#include "fernel2/field/plystandin.h"

#include "fernel2/gfx/utl.h"

void PLYloadSheet() { UTLloadCelSys(32, "p_zabu.cnx", 10, "p_zabu.cel"); }
void PLYexec(ActRecord*) {}
void PLYonHit(ActRecord*) {}
