// The program's custom menu for the keypad display: DisplayMenu ... EndMenu with SubMenu ... EndSubMenu
// levels and the entries MenuItem, DisplayValue, MenuRecompile, DisplayLine and MenuPick. The handlers
// build a static tree of menu nodes that the display task walks at run time; they make no records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// Node kinds.
constexpr uint8_t kMenuRoot = 0;
constexpr uint8_t kMenuSubMenu = 1;
constexpr uint8_t kMenuItem = 2;
constexpr uint8_t kMenuDisplayValue = 3;
constexpr uint8_t kMenuSystemEntry = 4;
constexpr uint8_t kMenuConstTableEntry = 5;
constexpr uint8_t kMenuDisplaySettings = 6;
constexpr uint8_t kMenuConstTablePick = 7;  // a MenuItem whose picks come from a ConstTable constant
constexpr uint8_t kMenuRecompile = 8;
constexpr uint8_t kMenuDisplayLine = 9;

struct MenuNode {
  LoggerAddr next;   // next sibling
  LoggerAddr back;   // previous sibling; for a level's first entry the enclosing level's first entry
  LoggerAddr entry;  // MenuHeader of DisplayMenu and SubMenu, else MenuItemRecord
  uint8_t kind;
  uint8_t attribute;  // 1..7
  uint8_t firstOfLevel;
  uint8_t unused;
};
static_assert(sizeof(MenuNode) == 16);

constexpr int kMenuTitleLength = 20;
struct MenuHeader {
  int32_t option;        // DisplayMenu's second parameter, 0 for a SubMenu
  LoggerAddr firstEntry;
  LoggerAddr enclosing;  // header of the enclosing level
  LoggerAddr owner;      // the node whose entry this header is
  char title[kMenuTitleLength + 1];
  uint8_t unused[3];
};
static_assert(sizeof(MenuHeader) == 40);

struct MenuItemRecord {
  LoggerAddr valueCode;
  LoggerAddr valueAddress;
  LoggerAddr labelCode;
  LoggerAddr labelAddress;
  LoggerAddr pickList;     // MenuPickList, 0 without MenuPick
  uint32_t typeClass;
  LoggerAddr descriptor;   // the value's variable descriptor, or for kind 7 the ConstTable entry
};
static_assert(sizeof(MenuItemRecord) == 28);

struct MenuPickEntry {
  LoggerAddr text;     // copy of the pick text
  uint32_t value[2];   // LONG, FLOAT, DOUBLE or a text address
};
static_assert(sizeof(MenuPickEntry) == 12);

struct MenuPickList {
  int32_t count;
  LoggerAddr entries;
};
static_assert(sizeof(MenuPickList) == 8);

// The open DisplayMenu count. With a name, a statement outside an open menu is reported
// ("%s must be used within DisplayMenu..EndMenu.") and 0 returned.
int32_t CheckInDisplayMenu(const char* instructionName);
// The start of the trimmed pick text (never null); `text` is cut in place.
char* TrimPickText(char* text);

// Queries of the display task.
bool MenuExists();
// The root title into `buffer` (21 bytes) when the menu option is 0; false otherwise.
bool MenuRootTitle(char* buffer);
int32_t MenuOption();
// Appends the built-in entries after the last entry of the top level.
void AppendSystemEntries();
// The root node, 0 without a menu.
LoggerAddr MenuRoot();
