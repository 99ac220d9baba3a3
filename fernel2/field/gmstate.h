#pragma once
// The field game's state as text, for scripted runs (the program's --state-out and
// --trace, disctool's script runs): the game variables and flags, the globals of the
// frame and the scenes, the map scroll and the live actors of the run lists.
#include <cstdint>
#include <string>

// Every non-zero variable as "var[N] = V", then every flag set (as the running
// build's GSQtestFlag reads it) as "flag[N]", a line each.
std::string GMvarLines(const int32_t* vars, int varCount, int flagCount);
// "name = value" lines of the frame's and the scenes' globals, then the scroll as
// "scroll = X Y". Positions here and below are 16.16 pixels written as the whole
// pixels (rounded down) and the fraction in four hex digits: -1.5 is "-2.8000".
std::string GMglobalLines();
// A line per live actor of lists 0-7, in list order: "actor LIST INDEX kind=K
// chr=C scr=X,Y pos=X,Y,Z vel=X,Y,Z flags=F" (INDEX its place in its list).
std::string GMactorLines();
// 16.16 pixels in the form above.
std::string GMfixed(int32_t v);
