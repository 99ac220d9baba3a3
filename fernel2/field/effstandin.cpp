/*
 * Always answers null and makes no record, whatever actor it is given.
 */
#include "fernel2/field/effstandin.h"

ActRecord* EFFglint(ActRecord*) { return nullptr; }
