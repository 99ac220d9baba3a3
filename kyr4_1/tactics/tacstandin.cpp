/*
 * Defines three script-table addresses, zero until set, and one getter.
 */
#include "kyr4_1/tactics/tacstandin.h"

namespace kyr::tac {

uint32_t btlFieldScripts;
uint32_t btlSubImage;

uint32_t dunFieldScripts;
uint32_t DUNfieldScripts() { return dunFieldScripts; }

}  // namespace kyr::tac
