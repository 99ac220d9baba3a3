# The libraries the programs need to show their window, play sound and music and
# play the disc's movies. Without them a build would only run headless, and the
# programs would fail at start in front of a person: so they are required unless
# the build asks to run only headless (-DGP25_HEADLESS_ONLY=ON).
if(GP25_HEADLESS_ONLY)
  # No window and no sound device (the synthesizer plays only there, and its flags
  # may bring SDL2's headers); the movie decoder is still taken when it is there
  # (headless runs with GP25_MOVIE=decode).
  pkg_check_modules(FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
  # (Found by an earlier configure of this folder without GP25_HEADLESS_ONLY.)
  set(SDL2_FOUND FALSE)
  set(FLUIDSYNTH_FOUND FALSE)
  message(STATUS "GP25_HEADLESS_ONLY: the programs run only headless (--headless)")
  return()
endif()
pkg_check_modules(SDL2 IMPORTED_TARGET sdl2)
pkg_check_modules(FLUIDSYNTH IMPORTED_TARGET fluidsynth)
pkg_check_modules(FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# SDL's sound output opens ALSA; its library's own error lines are silenced when it is
# there to be told (without it a missing sound device may print them).
pkg_check_modules(ALSA IMPORTED_TARGET alsa)
# Xlib, for what SDL leaves out on X11 (a modal window's state for the window manager,
# the saver's preview inside another program's window); the window works without it.
pkg_check_modules(X11 IMPORTED_TARGET x11)
set(gp25_missing "")
if(NOT SDL2_FOUND)
  list(APPEND gp25_missing "SDL2 (window, keys, mouse, pads, sound): libsdl2-dev")
endif()
if(NOT FLUIDSYNTH_FOUND)
  list(APPEND gp25_missing "FluidSynth (music): libfluidsynth-dev")
endif()
if(NOT FFMPEG_FOUND)
  list(APPEND gp25_missing "FFmpeg's libraries (movies): libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev")
endif()
if(gp25_missing)
  list(JOIN gp25_missing "\n  " gp25_missing_text)
  message(FATAL_ERROR "The programs need libraries that are not installed:\n  ${gp25_missing_text}\n"
    "Install them with ./scripts/deps.sh (or apt-get install the Debian packages named above), "
    "or configure with -DGP25_HEADLESS_ONLY=ON for a build whose programs run only headless.")
endif()
