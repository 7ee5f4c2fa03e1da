// The keypad menu tree as a program declares it, and the queries the display task asks of it.
#include "comms/keypad_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_test_support.h"

using namespace output_test;

namespace {

class KeypadMenuTest : public ProgramTest {
 protected:
  // A menu titled "Main" with the given option: item "Temp" for T at the top, and a submenu "More"
  // holding "Other" for U. The program's scan does nothing.
  std::string CompileMenu(int option) {
    return CompileProgram("Public T, U\r\nDisplayMenu (\"Main\", " + std::to_string(option) +
                          ")\r\nMenuItem (\"Temp\", T)\r\nSubMenu (\"More\")\r\nMenuItem (\"Other\", U)\r\n"
                          "EndSubMenu\r\nEndMenu\r\nBeginProg\r\nScan (1,Sec,3,0)\r\nNextScan\r\nEndProg\r\n");
  }
  // The titles and kinds of the top level: an item shows as "item".
  static std::vector<std::string> TopLevel() {
    std::vector<std::string> out;
    const auto* root = HostPtr<const MenuNode>(MenuRoot());
    // Follows the next links from the root header's first entry until address 0. Only submenus and
    // the kinds from kMenuSystemEntry to kMenuDisplaySettings have a header with a title.
    for (LoggerAddr n = HostPtr<const MenuHeader>(root->entry)->firstEntry; n != 0;
         n = HostPtr<const MenuNode>(n)->next) {
      const MenuNode& node = *HostPtr<const MenuNode>(n);
      bool header = node.kind == kMenuSubMenu || (node.kind >= kMenuSystemEntry && node.kind <= kMenuDisplaySettings);
      out.push_back(std::to_string(node.kind) + ":" + (header ? HostPtr<const MenuHeader>(node.entry)->title : "item"));
    }
    return out;
  }
};

TEST_F(KeypadMenuTest, TheSystemEntriesFollowTheProgramsOwn) {
  ASSERT_EQ(CompileMenu(5), "");
  ASSERT_TRUE(MenuExists());
  EXPECT_EQ(MenuOption(), 5);
  char title[kMenuTitleLength + 1] = "unchanged";
  EXPECT_FALSE(MenuRootTitle(title));  // the title is shown only with option 0
  EXPECT_STREQ(title, "unchanged");
  EXPECT_EQ(TopLevel(), (std::vector<std::string>{"2:item", "1:More"}));
  // With option 5, the system menu is appended after the program's own entries.
  AppendSystemEntries();
  EXPECT_EQ(TopLevel(), (std::vector<std::string>{"2:item", "1:More", "4:System Menu"}));
}

// Option 0 shows the root title and appends nothing, -3 appends nothing, and -4 appends only
// Display Settings.
TEST_F(KeypadMenuTest, OptionsZeroMinusThreeAndMinusFour) {
  ASSERT_EQ(CompileMenu(0), "");
  char title[kMenuTitleLength + 1] = "";
  EXPECT_TRUE(MenuRootTitle(title));
  EXPECT_STREQ(title, "Main");
  const std::vector<std::string> own{"2:item", "1:More"};
  AppendSystemEntries();
  EXPECT_EQ(TopLevel(), own);
  // Each option's menu is compiled from a reset compile state.
  ResetCompileState();
  ASSERT_EQ(CompileMenu(-3), "");
  AppendSystemEntries();
  EXPECT_EQ(TopLevel(), own);
  ResetCompileState();
  ASSERT_EQ(CompileMenu(-4), "");
  AppendSystemEntries();
  EXPECT_EQ(TopLevel(), (std::vector<std::string>{"2:item", "1:More", "6:Display Settings"}));
}

}  // namespace
