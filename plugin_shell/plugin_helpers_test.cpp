/*
 * Checks the two cutting functions and the folder rules of config_folder.h on literal strings. The
 * output arrays start out holding "stale", so text left over from before a call would show up in
 * the comparison. The folder checks pass a lambda that answers whether a folder can be written,
 * which lets one path be tried with both answers.
 */
#include "plugin_shell/plugin_helpers.h"

#include <gtest/gtest.h>

#include "plugin_shell/config_folder.h"

namespace volmira::plugin {
namespace {

TEST(PluginHelpers, TokenizeSkipsEmptyPieces) {
  struct Case {
    const char* text;
    const char* separators;
    int maximum;
    std::vector<std::string> fields;
  } cases[] = {
      {"|a||b|", "|", 3, {"a", "b", ""}},
      {"a||c", "|", 3, {"a", "c", ""}},
      {"a|b|c|d", "|", 3, {"a", "b", "c"}},
      {"a, b;c", ",; ", 4, {"a", "b", "c", ""}},
      {"", "|", 2, {"", ""}},
  };
  for (const Case& c : cases) {
    // Five entries are more than the maximum of each case, so the ones past it stay stale; the
    // resize below cuts them off before the comparison.
    std::vector<std::string> fields{"stale", "stale", "stale", "stale", "stale"};
    int expected = 0;
    for (const std::string& f : c.fields) expected += f.empty() ? 0 : 1;
    EXPECT_EQ(TokenizeTextFields(c.text, c.separators, fields, c.maximum), expected) << c.text;
    fields.resize(c.fields.size());
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

TEST(PluginHelpers, SplitTokenListKeepsTheLastPieceAndWidensEmptyCommas) {
  LineArray pieces{"stale"};
  EXPECT_EQ(SplitTokenList("C:\\a\\..\\b", "\\", pieces), 4);
  EXPECT_EQ(pieces, (LineArray{"C:", "a", "..", "b"}));
  // Widening acts on the commas even when they are not separators: the single piece grows from
  // four characters to five.
  EXPECT_EQ(SplitTokenList("x,,y", "\\", pieces, true), 1);
  EXPECT_EQ(pieces, (LineArray{"x, ,y"}));
  EXPECT_EQ(SplitTokenList("x,,y", "\\", pieces, false), 1);
  EXPECT_EQ(pieces, (LineArray{"x,,y"}));
  EXPECT_EQ(SplitTokenList("1,,2", ",", pieces, true), 3);
  EXPECT_EQ(pieces, (LineArray{"1", " ", "2"}));
  EXPECT_EQ(SplitTokenList("a  b", " ", pieces, true), 2);
  // Six digits, a dash and six digits make 13 characters, with the dash at index 6.
  EXPECT_EQ(MakeTimeStamp().size(), 13u);
  EXPECT_EQ(MakeTimeStamp()[6], '-');
}

TEST(ConfigFolder, FollowsTheViewersRule) {
  const auto writable = [](const std::string&) { return true; };
  const auto readOnly = [](const std::string&) { return false; };
  const std::string docs = "/home/u/Documents";
  EXPECT_EQ(ChooseConfigFolder("/home/u/vm/plug-in/sorvel", "sorvel", docs, writable),
            "/home/u/vm/plug-in/sorvel");
  EXPECT_EQ(ChooseConfigFolder("/home/u/vm/plug-in/sorvel", "sorvel", docs, readOnly),
            "/home/u/Documents/Zembrik/volmira/plug-in/sorvel");
  // The lambda says the folder can be written, yet the one under /opt is not chosen: the place
  // counts as well as the write access.
  EXPECT_EQ(ChooseConfigFolder("/opt/vm/plug-in/sorvel", "sorvel", docs, writable),
            "/home/u/Documents/Zembrik/volmira/plug-in/sorvel");
  // The viewer's folder is two levels above the plug-in's, past "sorvel" and "plug-in", both for
  // its settings file and for its data.
  EXPECT_EQ(ViewerSettingsFile("/home/u/Documents/Zembrik/volmira/plug-in/sorvel"),
            "/home/u/Documents/Zembrik/volmira/volmira.ini");
  EXPECT_EQ(ViewerDataFolder("/home/u/vm/plug-in/sorvel"), "/home/u/vm");
  EXPECT_EQ(PluginSettingsFile("/c/plug-in/App", "App"), "/c/plug-in/App/App.ini");
}

}  // namespace
}  // namespace volmira::plugin
