#include "kyr4_1/tactics/apptab.h"

namespace kyr::tac {

uint32_t appTables[9];

}  // namespace kyr::tac
