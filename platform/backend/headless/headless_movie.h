#pragma once
// The movie players as a test sees and sets them.
#include <string>
#include <vector>

namespace plat {

namespace headless {
// What was asked of the players, one line a call (as movieCallLog gives them).
const std::vector<std::string>& movieCalls();
// A pause that never completes (a stuck player).
void setMovieStuck(bool on);
// No player can be made, as with --no-movies.
void setNoMovies(bool on);
void resetMovies();
}  // namespace headless

}  // namespace plat
