/*
 * Forwards to the movie module; movieCalls returns a reference, so a caller wanting a snapshot
 * must copy it.
 */
#include "platform/backend/headless/headless_movie.h"

#include "platform/movie.h"

namespace plat::headless {

const std::vector<std::string>& movieCalls() { return movieCallLog(); }
void setMovieStuck(bool on) { setMoviePauseStuck(on); }
void setNoMovies(bool on) { setMoviesRefused(on); }
void resetMovies() { clearMovies(); }

}  // namespace plat::headless
