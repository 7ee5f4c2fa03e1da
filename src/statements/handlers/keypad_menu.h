// The handlers and parse hooks of comms/keypad_menu.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDisplayMenu(uint32_t* header);
LoggerAddr CompileEndMenu(uint32_t* header);
LoggerAddr CompileEndSubMenu(uint32_t* header);
LoggerAddr CompileMenuItem(uint32_t* header);
LoggerAddr CompileMenuPick(uint32_t* header);
LoggerAddr CompileSubMenu(uint32_t* header);
