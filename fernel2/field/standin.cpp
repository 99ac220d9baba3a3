#include "fernel2/field/standin.h"

uint32_t bltEnabled = 1;
uint32_t bltMapped = 1;
void BLTpoll() {}

void SCRtunnelInitLarge() {}
void SCRtunnelInitSmall() {}

void SAVloadSystem() {}
