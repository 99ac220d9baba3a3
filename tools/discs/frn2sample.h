#pragma once
// The sample game of Fernel2's disc: a village green bigger than the screen with a
// villager who talks (and rewards the pumpkins), a merchant who trades, a chest,
// pumpkins to pick up, a record stone that saves and three kinds of enemy, its field script and items, and the
// pictures, sounds and music of the title and the field.
// FRN2writeSampleGame puts them over a field disc.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/discs/frn2sheet.h"
#include "tools/writers/mapwriter.h"

// The field script "initload.sq" (disctool sq asm form) and the items (disctool item
// build form: the field disc's, the hero's blade and the pumpkin).
std::string FRN2sampleScript();
std::string FRN2sampleItems();
// "enemy.sq" with the village's beasts tuned for a new hero of 50 HP: a Hopper's or a
// Wisp's body blow takes 1 or 2 HP, a Thumper's up to 5; a blade's blow fells a Hopper
// or a Wisp, and a Thumper outside its daze loses one HP a blow (of five).
std::vector<uint8_t> FRN2sampleEnemies();

// The map's height layer and its tiles (layer 0).
MapLayer FRN2sampleHeights();
MapLayer FRN2sampleTiles(const MapLayer& heights);
// The pictures of the title and the field, over those the field disc wrote.
void FRN2writeSampleArt(Frn2Files& w);
// The wave bank (64 short sounds made here) and the music library (18 songs).
std::vector<uint8_t> FRN2sampleWaves();
std::vector<uint8_t> FRN2sampleMusic();

// Writes the Fernel2 folder (and the shared "dat"/"cnx"/... files Fernel2 reads) of a sample
// disc below ROOT (the folder that holds the disc's top, where "Fernel2\" lies). 1 on success,
// else 0 with a one-line reason in *err.
int FRN2writeSampleGame(const std::string& root, std::string* err);
