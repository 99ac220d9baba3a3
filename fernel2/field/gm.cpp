/*
 * Four global words, zero at start, that other code shares.
 */
#include "fernel2/field/gm.h"

uint32_t gmGaugeType;
uint32_t gmDebugDisplay;
uint32_t gmQuitNow;
uint32_t gmSkipLimit;
