#pragma once
// The sample disc of the whole system, for people and for the test that runs it all:
// the menu's folder with its pages, music, click sounds, movies, HTML pages and the
// installer's files (tools/menudisc.h), and the two games' folders "Fernel2" and
// "Kyr4_1" from their own writers. From its menu both games start, from the disc and
// once installed, and end back in the menu.
#include <string>

// Writes the disc below the host folder root: 1 on success, else 0 with a one-line
// reason in *err.
int SDwriteDisc(const std::string &root, std::string *err);
