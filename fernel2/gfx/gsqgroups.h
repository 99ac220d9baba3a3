#pragma once
// The instruction groups of the 2D game's interpreter, installed from above the
// dispatcher: expressions 0x00-0x0F, control and system 0x10, sound 0x12 (the
// engine's 2D build), graphics 0x11. The field commands (0x20) are installed after
// these by the field (CMDinstall, fernel2/field/cmd.h); without them their words take
// the bad-word path.
void GSQinstallFernelGroups();
