#include "fernel2/field/standin.h"

int MSQinitGame() { return 1; }

void SAVloadSystem() {}
