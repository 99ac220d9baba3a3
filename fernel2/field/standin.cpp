#include "fernel2/field/standin.h"

void SAVloadSystem() {}
