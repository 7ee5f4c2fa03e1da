/*
 * Compiles the DisplayMenu … EndMenu statements into a tree of MenuNode and MenuHeader records in
 * logger memory, with one handler per statement. The handlers share the file-level gMenu state
 * (root node, current node, current header, pending-first flag, open and nesting counts), which is
 * cleared with the rest of the compile state. Each entry handler allocates a node and threads it
 * in with Link. SubMenu descends through a new header whose enclosing field points back up, and
 * EndSubMenu or EndMenu climb back through the header's owner. MenuPick attaches a parsed pick
 * list to the item just compiled. The query functions and AppendSystemEntries read the finished
 * tree, so they belong after EndMenu.
 */
#include "comms/keypad_menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "statements/handlers/keypad_menu.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/pass1_declarations.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/variables.h"
#include "statements/instruction_index.h"

namespace {

// Longest MenuPick parameter text accepted, in characters; longer text is reported by its excess
// and no pick is parsed.
constexpr int32_t kPickListLimit = 512;
// Word offset of the end opcode in a lone variable's compiled code, as checked by
// TextVariableAddress.
constexpr int kVariableRecordWords = 6;
// Default string room when the item is a ConstTable constant rather than a variable with its own
// dimension.
constexpr int32_t kConstPickRoom = 79;  // room of a ConstTable constant's text
// Buffer size for a ConstTable pick's number formatted as text.
constexpr int32_t kConstPickTextBytes = 12;

// Tree-building state carried from one statement handler to the next; openCount and depth count
// open DisplayMenu and SubMenu blocks.
struct MenuState {
  LoggerAddr root;
  LoggerAddr currentNode;
  LoggerAddr currentHeader;
  bool pendingFirst;  // the next node becomes the first entry of the current header
  uint8_t openCount;
  uint8_t depth;
  bool usedConstTable;
};
MenuState gMenu;

void ResetMenu() { gMenu = MenuState{}; }
// Registers ResetMenu so gMenu starts empty on every compile.
CompileStateReset gReset(&ResetMenu);

template <typename T>
T* New() {
  return static_cast<T*>(MemAlloc(sizeof(T)));
}
MenuNode* NodeAt(LoggerAddr a) { return HostPtr<MenuNode>(a); }
MenuHeader* HeaderAt(LoggerAddr a) { return HostPtr<MenuHeader>(a); }

// The word is read as signed, so 0, 8 or any negative value falls back to attribute 1.
uint8_t Attribute(uint32_t word) {
  auto a = static_cast<int32_t>(word);
  return a >= 1 && a <= 7 ? static_cast<uint8_t>(a) : 1;
}

// The title in place: copied when it fits, else reported and left empty.
void SetTitle(MenuHeader* header, const char* title, const char* message) {
  auto length = static_cast<int32_t>(std::strlen(title));
  if (length > kMenuTitleLength) ReportError(message, title, length - kMenuTitleLength);
  else std::memcpy(header->title, title, static_cast<size_t>(length) + 1);
}

// Threads a new node into the current level and makes it current. The first node after DisplayMenu
// or SubMenu becomes the header's firstEntry, and the header's owner records the node that opened
// the level.
void Link(MenuNode* node) {
  if (gMenu.pendingFirst) {
    MenuHeader* header = HeaderAt(gMenu.currentHeader);
    header->firstEntry = AddrOf(node);
    node->firstOfLevel = 1;
    // A first entry steps back to the enclosing level's first entry, or to the root node at the
    // top level.
    node->back = header->enclosing != 0 ? HeaderAt(header->enclosing)->firstEntry : gMenu.root;
    header->owner = gMenu.currentNode;
    gMenu.pendingFirst = false;
  } else {
    NodeAt(gMenu.currentNode)->next = AddrOf(node);
    node->back = gMenu.currentNode;
  }
  gMenu.currentNode = AddrOf(node);
}

const ConstTableEntry* FindConstTableEntry(const char* name) {
  if (gConstTableDescriptor == 0) return nullptr;
  for (LoggerAddr e = HostPtr<ConstTableDescriptor>(gConstTableDescriptor)->firstEntry; e != 0;) {
    const auto* entry = HostPtr<const ConstTableEntry>(e);
    // StrEqualNoCase returns 0 on a match, so names compare without regard to case.
    if (StrEqualNoCase(entry->constant.name, name) == 0) return entry;
    e = entry->next;
  }
  return nullptr;
}

// Null-terminated copy in freshly allocated logger memory, returned as its logger address.
LoggerAddr CopyText(const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(n + 1)));
  std::memcpy(copy, text, n + 1);
  return AddrOf(copy);
}

// One pick's value by the item's type; false after reporting why it cannot be one.
bool ParsePick(MenuPickEntry* pick, const char* text, DataType type, int32_t room, bool constItem) {
  switch (type) {
    case kTypeLong: {
      int32_t v = 0;
      // Only an integer literal or integer Const is accepted, and ParseNumber reports the token
      // kind it found.
      if (ParseNumber(text, &v, kNumberOwnType) != kTokenLongLiteral) {
        ReportError("%s must be declared as a integer Const.", text);
        return false;
      }
      pick->value[0] = static_cast<uint32_t>(v);
      // A ConstTable item stores the number as formatted text, so value[0] becomes a text address
      // instead of the number.
      if (constItem) {
        auto* t = static_cast<char*>(MemAlloc(kConstPickTextBytes));
        FormatBounded(t, kConstPickTextBytes, "%d", v);
        pick->value[0] = AddrOf(t);
      }
      return true;
    }
    case kTypeBoolean: {
      int32_t v = 0;
      // Only 0 and -1 pass, the values given as False and True.
      if (ParseNumber(text, &v, kNumberOwnType) != kTokenLongLiteral || (v != 0 && v != -1)) {
        ReportError("Boolean picklist must be True or False.");
        return false;
      }
      pick->value[0] = static_cast<uint32_t>(v);
      return true;
    }
    case kTypeString: {
      LoggerAddr constText = 0;
      // A named text constant makes the pick point at the constant's own text. The length is
      // reported when it will not fit the variable's room plus terminator, but the pick is still
      // stored.
      if (ParseNumber(text, &constText, kNumberOwnType) == kTokenTextConstant) {
        const char* value = HostPtr<const char>(constText);
        auto length = static_cast<int32_t>(value != nullptr ? std::strlen(value) : 0);
        if (length + 1 > room)
          ReportError("Constant string too long, increase variable size by %d.", length + 1 - room);
        pick->value[0] = constText;
      } else {
        // Plain text points the pick at its own copied text.
        pick->value[0] = pick->text;
      }
      return true;
    }
    case kTypeDouble: {
      double v = 0;
      if (ParseNumber(text, &v, kNumberDouble) == 0) {
        ReportError("%s must be declared as a Const.", text);
        return false;
      }
      // A double fills both value words.
      std::memcpy(pick->value, &v, sizeof v);
      if (constItem) {
        auto* t = static_cast<char*>(MemAlloc(kConstPickTextBytes));
        FormatBounded(t, kConstPickTextBytes, "%7.14Lz", v);
        pick->value[0] = AddrOf(t);
        // The second word is cleared because only a text address is kept.
        pick->value[1] = 0;
      }
      return true;
    }
    default: {
      float v = 0;
      if (ParseNumber(text, &v, kNumberFloat) == 0) {
        ReportError("%s must be declared as a Const.", text);
        return false;
      }
      std::memcpy(pick->value, &v, sizeof v);
      if (constItem) {
        auto* t = static_cast<char*>(MemAlloc(kConstPickTextBytes));
        FormatBounded(t, kConstPickTextBytes, "%7.6z", static_cast<double>(v));
        pick->value[0] = AddrOf(t);
      }
      return true;
    }
  }
}

// A pick list's text where every empty entry between two commas holds a blank, and its entry count.
std::string ExpandEmptyEntries(const char* text, int32_t* entries) {
  // Each comma starts a new entry, so "a,,b" gives "a, ,b" and an entries count of 3.
  std::string out;
  *entries = 1;
  for (const char* p = text; *p != '\0'; ++p) {
    out += *p;
    if (*p != ',') continue;
    *entries += 1;
    // Only a comma directly followed by another comma gets the blank. A leading comma gets none
    // and is still counted.
    if (p[1] == ',') out += ' ';
  }
  return out;
}

// The next piece of `*cursor` between commas, skipping empty ones; null at the end.
char* NextPiece(char** cursor) {
  // Splits in place: the comma ending the piece is overwritten with a terminator and the cursor
  // moves past it. "a, ,b" yields "a", " ", "b", then null.
  char* p = *cursor;
  while (*p == ',') ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* end = p;
  while (*end != '\0' && *end != ',') ++end;
  if (*end == ',') *end++ = '\0';
  *cursor = end;
  return p;
}

// A text variable written alone compiles to its full access record, which the parameter access leaves
// to run time; its value address is the variable's own.
LoggerAddr TextVariableAddress(LoggerAddr code) {
  // The shape matched is a load opcode at word 0 and an end opcode at word 6, with the flag bit
  // above 0x7F masked off. Any other code shape yields 0.
  const auto* ops = HostPtr<const uint32_t>(code);
  if (ops == nullptr || (OpOf(ops[0]) & 0x7F) != kOpLoad0 || (OpOf(ops[kVariableRecordWords]) & 0x7F) != kOpEnd)
    return 0;
  return EvaluateExpression(code, 0, 0);
}

}  // namespace

// With a null name it only returns the open DisplayMenu count, reporting nothing. A named caller
// also needs a current node.
int32_t CheckInDisplayMenu(const char* instructionName) {
  if (instructionName != nullptr && (gMenu.openCount == 0 || gMenu.currentNode == 0)) {
    ReportError("%s must be used within DisplayMenu..EndMenu.", instructionName);
    return 0;
  }
  return gMenu.openCount;
}

// Modifies the text in place. Leading blanks are skipped, and a leading "(" is removed together
// with trailing spaces and one closing ")", so " ( 1,2,3 ) " becomes "1,2,3".
char* TrimPickText(char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '(') {
    ++text;
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    if (n > 0 && text[n - 1] == ')') text[--n] = '\0';
  }
  // The piece after the last comma: unbalanced parentheses there end the text at the rightmost ")".
  const char* last = std::strrchr(text, ',');
  last = last == nullptr ? text : last + 1;
  int open = 0;
  int close = 0;
  for (const char* p = last; *p != '\0'; ++p) {
    if (*p == '(') ++open;
    if (*p == ')') ++close;
  }
  if (open != close) {
    // The cut is at the rightmost ")" anywhere in the text, so "1,2)" becomes "1,2".
    if (char* cut = std::strrchr(text, ')')) *cut = '\0';
  }
  return text;
}

// The title follows the header word and is padded to TextParamWords words; the option word and
// then the attribute word come after it.
LoggerAddr CompileDisplayMenu(uint32_t* header) {
  auto* node = New<MenuNode>();
  auto* menuHeader = New<MenuHeader>();
  if (gMenu.openCount != 0) {
    ReportError("DisplayMenu without EndMenu.");
    return kStopPass2;
  }
  gMenu.openCount += 1;
  const char* title = reinterpret_cast<const char*>(header + 1);
  int32_t words = TextParamWords(static_cast<int32_t>(std::strlen(title)));
  SetTitle(menuHeader, title, "DisplayMenu title %s is %d chars too long.");
  menuHeader->option = static_cast<int32_t>(header[1 + words]);
  node->entry = AddrOf(menuHeader);
  // A second DisplayMenu is reported but still becomes the current level.
  if (gMenu.root == 0) gMenu.root = AddrOf(node);
  else ReportError("Only one DisplayMenu allowed.");
  menuHeader->enclosing = 0;
  gMenu.currentHeader = AddrOf(menuHeader);
  gMenu.pendingFirst = true;
  node->kind = kMenuRoot;
  node->attribute = Attribute(header[2 + words]);
  gMenu.currentNode = AddrOf(node);
  return 0;
}

LoggerAddr CompileSubMenu(uint32_t* header) {
  if (CheckInDisplayMenu("SubMenu") == 0) return 0;
  auto* node = New<MenuNode>();
  auto* menuHeader = New<MenuHeader>();
  gMenu.depth += 1;
  const char* title = reinterpret_cast<const char*>(header + 1);
  int32_t words = TextParamWords(static_cast<int32_t>(std::strlen(title)));
  SetTitle(menuHeader, title, "SubMenu string %s is %d chars too long.");
  node->entry = AddrOf(menuHeader);
  node->kind = kMenuSubMenu;
  node->attribute = Attribute(header[1 + words]);
  // Linked before currentHeader changes, so the SubMenu node joins the enclosing level. Its first
  // child later sets the new header's owner to this node.
  Link(node);
  menuHeader->enclosing = gMenu.currentHeader;
  gMenu.currentHeader = AddrOf(menuHeader);
  gMenu.pendingFirst = true;
  return 0;
}

// MenuItem, DisplayValue, MenuRecompile and DisplayLine.
LoggerAddr CompileMenuItem(uint32_t* header) {
  // One handler serves four instructions, told apart by the instruction index in the header word.
  int index = HeaderIndex(*header);
  if (CheckInDisplayMenu(InstructionTable[index].name) == 0) return 0;
  auto* node = New<MenuNode>();
  auto* item = New<MenuItemRecord>();
  node->entry = AddrOf(item);
  // Word 1 is the label. DisplayLine has nothing else, and the other three read a value from word
  // 2.
  item->labelAddress = GetParam(&item->labelCode, header[1]);
  if (index == instr::kDisplayLine) {
    node->kind = kMenuDisplayLine;
  } else {
    // A table field named before the tables existed was kept as text; the parameter access compiles it
    // now and hands back the field's own type class, so whether it was one is read from the word first.
    bool tableValue = HandleIsDeferred(header[2]);
    item->valueAddress = GetParamType(&item->valueCode, header[2], &item->typeClass);
    // A string whose address is only known at run time gets it here when the code is a lone
    // variable.
    if (item->valueAddress == 0 && (item->typeClass & kParamString) != 0)
      item->valueAddress = TextVariableAddress(item->valueCode);
    // The variable's descriptor is what a following MenuPick reads the type and room from. It
    // stays 0 when the value is not a variable.
    if (item->valueAddress != 0) item->descriptor = FindVariableByAddress(item->valueAddress);
    if (index == instr::kMenuItem) {
      node->kind = kMenuItem;
      if (tableValue) ReportError("Cannot use DataTable value as a MenuItem, use DisplayValue.");
    } else if (index == instr::kMenuRecompile) {
      node->kind = kMenuRecompile;
      if ((item->typeClass & kParamString) != 0) ReportError("String type variable not allowed.");
    } else {
      node->kind = kMenuDisplayValue;
    }
  }
  node->attribute = 1;
  Link(node);
  return 0;
}

// The depth is checked and lowered before the DisplayMenu check, so nesting stays counted even
// outside a menu.
LoggerAddr CompileEndSubMenu(uint32_t*) {
  if (gMenu.depth == 0) {
    ReportError("%s without %s.", "EndSubMenu", "SubMenu");
    return kStopPass2;
  }
  gMenu.depth -= 1;
  if (CheckInDisplayMenu("EndSubMenu") == 0) return 0;
  NodeAt(gMenu.currentNode)->next = 0;
  MenuHeader* menuHeader = HeaderAt(gMenu.currentHeader);
  if (menuHeader->owner == 0) {
    // No entry was linked: the SubMenu node stays current and the level's first entry is no longer due.
    ReportError("Empty SubMenu ... EndSubMenu.");
    gMenu.pendingFirst = false;
  } else {
    // Making the SubMenu node current again lets the next entry link as its sibling.
    gMenu.currentNode = menuHeader->owner;
  }
  gMenu.currentHeader = menuHeader->enclosing;
  return 0;
}

LoggerAddr CompileEndMenu(uint32_t*) {
  if (CheckInDisplayMenu("EndMenu") == 0) return 0;
  NodeAt(gMenu.currentNode)->next = 0;
  gMenu.openCount -= 1;
  // The root node's entry is the DisplayMenu header, whose owner is set by the first top-level
  // entry.
  MenuHeader* rootHeader = HeaderAt(NodeAt(gMenu.root)->entry);
  if (rootHeader->owner == 0) {
    ReportError("Empty DisplayMenu .. EndMenu.");
    gMenu.currentNode = gMenu.root;
  } else {
    gMenu.currentNode = rootHeader->owner;
  }
  // The level that is current afterwards ends here as well.
  NodeAt(gMenu.currentNode)->next = 0;
  gMenu.pendingFirst = false;
  gMenu.currentHeader = rootHeader->enclosing;
  if (gMenu.depth > 0) ReportError("SubMenu with no EndSubMenu.");
  return 0;
}

LoggerAddr CompileMenuPick(uint32_t* header) {
  if (CheckInDisplayMenu("MenuPick") == 0) return 0;
  auto* list = New<MenuPickList>();
  const char* text = reinterpret_cast<const char*>(header + 1);
  auto length = static_cast<int32_t>(std::strlen(text));
  if (length > kPickListLimit) {
    ReportError("MenuPick parameter list too long by %d chars.", length - kPickListLimit);
    return 0;
  }
  int32_t n = 0;
  std::string expanded = ExpandEmptyEntries(text, &n);
  // A writable copy, since TrimPickText and NextPiece cut the text in place.
  std::vector<char> buffer(expanded.begin(), expanded.end());
  buffer.push_back('\0');

  // The list belongs to an item; after any other entry it is refused before it is attached.
  MenuNode* node = NodeAt(gMenu.currentNode);
  if (node->kind != kMenuItem && node->kind != kMenuRecompile) {
    ReportError("MenuPick must follow a MenuItem instruction.");
    return 0;
  }
  auto* item = HostPtr<MenuItemRecord>(node->entry);
  item->pickList = AddrOf(list);

  // The whole-text trim also trims the first piece.
  char* cursor = TrimPickText(buffer.data());
  char* piece = NextPiece(&cursor);
  DataType type = kTypeFloat;
  int32_t room = kConstPickRoom;
  bool constItem = false;
  // No descriptor means the item's value was not a variable. The first piece must then name a
  // ConstTable constant, and the item is rewritten to point at that constant's text.
  if (item->descriptor == 0) {
    if (gConstTableDescriptor == 0) {
      ReportError("Value in preceding MenuItem must be a variable or a Const within ConstTable..EndConstTable.");
      return 0;
    }
    const ConstTableEntry* entry = piece != nullptr ? FindConstTableEntry(piece) : nullptr;
    if (entry == nullptr) {
      ReportError("When using a ConstTable constant in MenuPick, the constant name must be the first parameter.");
      return 0;
    }
    node->kind = kMenuConstTablePick;
    item->descriptor = AddrOf(entry);
    item->valueAddress = entry->constant.text;
    item->typeClass = kParamString;
    gMenu.usedConstTable = true;
    type = static_cast<DataType>(entry->type);
    constItem = true;
    // The constant's name is not a pick, so "Speed,10,20" leaves two picks.
    n -= 1;
    piece = NextPiece(&cursor);
  } else {
    const auto* descriptor = HostPtr<const FieldRecord>(item->descriptor);
    type = descriptor->type;
    // For a string this is its length, and it limits the text constants accepted.
    room = InnermostDimension(descriptor);
  }
  if (n <= 0) {
    // A ConstTable item with no picks after the name drops its list.
    if (constItem) item->pickList = 0;
    return 0;
  }
  auto* picks = static_cast<MenuPickEntry*>(MemAlloc(n * static_cast<int32_t>(sizeof(MenuPickEntry))));
  list->entries = AddrOf(picks);
  for (int32_t i = 0; i < n; ++i) {
    if (piece == nullptr) {
      ReportError("Unable to parse MenuPick strings.");
      return 0;
    }
    // Pieces after the first are trimmed on their own, which removes a leading blank such as the
    // one ExpandEmptyEntries inserted.
    if (i > 0) piece = TrimPickText(piece);
    picks[i].text = CopyText(piece);
    // The count grows one entry at a time, so an early return leaves only parsed entries counted.
    list->count = i + 1;
    // A false result is ignored because ParsePick has already reported the error.
    ParsePick(&picks[i], HostPtr<const char>(picks[i].text), type, room, constItem);
    piece = NextPiece(&cursor);
  }
  return 0;
}

bool MenuExists() { return gMenu.root != 0; }

LoggerAddr MenuRoot() { return gMenu.root; }

// 0 when no menu was compiled; otherwise the option word given to DisplayMenu.
int32_t MenuOption() { return gMenu.root == 0 ? 0 : HeaderAt(NodeAt(gMenu.root)->entry)->option; }

// The buffer must hold kMenuTitleLength + 1 bytes. A title is handed out only when the option is
// 0.
bool MenuRootTitle(char* buffer) {
  if (gMenu.root == 0 || MenuOption() != 0) return false;
  std::memcpy(buffer, HeaderAt(NodeAt(gMenu.root)->entry)->title, kMenuTitleLength + 1);
  return true;
}

// Adds fixed entries at the end of the root level after compilation, chosen by the DisplayMenu
// option.
void AppendSystemEntries() {
  int32_t option = MenuOption();
  // Option 0 or -3 adds nothing.
  if (gMenu.root == 0 || option == 0 || option == -3) return;
  MenuHeader* rootHeader = HeaderAt(NodeAt(gMenu.root)->entry);
  LoggerAddr last = rootHeader->firstEntry;
  while (last != 0 && NodeAt(last)->next != 0) last = NodeAt(last)->next;
  auto append = [&](const char* title, uint8_t kind) {
    auto* node = New<MenuNode>();
    auto* h = New<MenuHeader>();
    std::strcpy(h->title, title);
    // Each added entry is a one-node level under the root header, owned by the node itself.
    h->enclosing = NodeAt(gMenu.root)->entry;
    h->owner = AddrOf(node);
    node->entry = AddrOf(h);
    node->kind = kind;
    node->attribute = 1;
    if (last == 0) {
      rootHeader->firstEntry = AddrOf(node);
      node->firstOfLevel = 1;
      node->back = gMenu.root;
    } else {
      NodeAt(last)->next = AddrOf(node);
      node->back = last;
    }
    last = AddrOf(node);
  };
  // Option -4 adds only "Display Settings".
  if (option == -4) {
    append("Display Settings", kMenuDisplaySettings);
    return;
  }
  // Any other nonzero option adds "Const Table" when a ConstTable exists, then "System Menu".
  if (gConstTableDescriptor != 0) append("Const Table", kMenuConstTableEntry);
  append("System Menu", kMenuSystemEntry);
}
