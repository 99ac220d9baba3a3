// The instruction groups of this library, installed from above the interpreter core
// so that the core does not depend on the groups that depend on it.
#include "engine/actgroup.h"
#include "engine/gsq.h"
#include "engine/gsqexpr.h"
#include "engine/gsqfile.h"
#include "engine/gsqsys.h"

void GSQinstallEngineGroups() {
  GSQexprInstall();
  GSQsysInstall();
  GSQfileInstall();
  GSQgroupInstall();
}
