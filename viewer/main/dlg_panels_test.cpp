// The main dialog's floating panels as a user meets them: where they open and what place they
// keep, the language switch of the preferences reaching every window, the preferences' column
// lamps, and the panels' constant alpha.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/window_placement.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_dlgpanels_");
    dlg_testing::ResetViewerState(root);
    volume = dlg_testing::WriteSampleAsDataPath(root);
    SaveProfileText("Filer", "CmbDataDir", GetPathFolder(volume));
    previous = platform::SetMessageBoxResponder(
        [](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  std::unique_ptr<CDlg> Start() {
    auto dlg = std::make_unique<CDlg>();
    EXPECT_TRUE(dlg->Create());
    for (int i = 0; i < 5; ++i) platform::SendMessage(dlg.get(), platform::kWmTimer, 1, 0);
    return dlg;
  }
  static void Close(std::unique_ptr<CDlg>& dlg) {
    dlg->CloseOnce();
    dlg->DestroyWindow();
    dlg.reset();
    platform::ProcessPendingMessages();
  }
  static platform::Point Middle(platform::Window& w) {
    const platform::Rect r = w.GetClientRect();
    return {r.Width() / 2, r.Height() / 2};
  }
  static std::string StoredPlacement(const char* key) {
    return LoadProfileText(PlacementSection(GetVirtualScreenRect()), key, "(none)");
  }
  static std::string Caption(platform::Window& panel, uint32_t id) {
    auto* label = dynamic_cast<CSta*>(panel.GetDlgItem(id));
    if (label) return label->caption;
    auto* lamp = dynamic_cast<CLed*>(panel.GetDlgItem(id));
    return lamp ? lamp->caption : "(no control)";
  }
  // The tip the window system shows over a control (its text, without the markup that wraps
  // it at the tip's width).
  static std::string Tip(platform::Window* control) {
    if (!control || !control->Widget()) return "(none)";
    // The text as the tip shows it: its lines broken where the tip breaks them.
    QString tip = control->Widget()->toolTip();
    tip.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    tip.remove(QRegularExpression("<[^>]*>"));
    tip.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    tip.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return tip.toStdString();
  }

  fs::path root;
  std::string volume;
  platform::MessageBoxResponder previous;
};

TEST_F(DlgPanelsTest, PanelsOpenWhereTheirDefaultsSayAndComeBackWhereTheyWere) {
  SaveProfileInt("Filer", "Rec", 1);  // the browser's record lamp on
  auto dlg = Start();
  struct Default {
    platform::Window* panel;
    const char* text;
  } defaults[] = {
      {&dlg->settingsPanels->options, "500 500"}, {&dlg->settingsPanels->preferences, "800 500"},
      {dlg->tracerPanel.get(), "800 500"},        {dlg->trackerPanel.get(), "500 500"},
      {&dlg->maskPanels->mask, "500 500"},        {dlg->recordsPanel.get(), "500,500"},
  };
  // Where each default puts it on this screen (pulled up where it would reach below it).
  for (const Default& d : defaults) {
    const platform::Rect r = d.panel->GetWindowRect();
    const volmira::Placement p = RestoredPlacement(d.text, d.text, r.Width(), r.Height(), GetVirtualScreenRect());
    EXPECT_EQ(r.left, p.x) << d.panel->GetWindowText();
    EXPECT_EQ(r.top, p.y) << d.panel->GetWindowText();
  }
  // The records panel is up with its lamp, also at the first start.
  EXPECT_TRUE(dlg->recordsPanel->IsWindowVisible());

  dlg->tracerPanel->SetWindowPos(platform::ZOrder::Top, 300, 40, 0, 0,
                                 platform::kSwpNoSize | platform::kSwpNoZOrder);
  dlg->recordsPanel->SetWindowPos(platform::ZOrder::Top, 120, 140, 0, 0,
                                  platform::kSwpNoSize | platform::kSwpNoZOrder);
  const platform::Rect tracer = dlg->tracerPanel->GetWindowRect();
  Close(dlg);
  EXPECT_EQ(StoredPlacement("Trc"), "300 40 " + std::to_string(tracer.Width()) + " " +
                                  std::to_string(tracer.Height()));
  EXPECT_EQ(StoredPlacement("Rec").substr(0, 8), "120 140 ");

  dlg = Start();
  EXPECT_EQ(dlg->tracerPanel->GetWindowRect().left, 300);
  EXPECT_EQ(dlg->tracerPanel->GetWindowRect().top, 40);
  EXPECT_TRUE(dlg->recordsPanel->IsWindowVisible());
  EXPECT_EQ(dlg->recordsPanel->GetWindowRect().left, 120);
  Close(dlg);
}

TEST_F(DlgPanelsTest, TheLanguageLampReachesEveryWindowAndItsTooltips) {
  SaveProfileInt("config", "Prf", 1);
  auto dlg = Start();
  CPrf& preferences = dlg->settingsPanels->preferences;
  ASSERT_TRUE(preferences.IsWindowVisible());
  // English: the tooltips exist in Japanese only, so none shows.
  EXPECT_EQ(Tip(dlg->GetDlgItem(1003)), "");
  EXPECT_EQ(Tip(&dlg->browser.filer().updateLamp), "");

  volmira::testing::Click(preferences.japanese, Middle(preferences.japanese));
  platform::ProcessPendingMessages();
  ASSERT_EQ(LanguageJa, 1);
  struct Expected {
    platform::Window* window;
    uint32_t id;
    const char* caption;
  } captions[] = {
      {dlg.get(), 1006, "データ"},
      {&dlg->browser.filer(), 3004, "更新"},
      {&dlg->settingsPanels->options, 2000, "輝度設定"},
      {&preferences, 4000, "環境設定"},
      {dlg->recordsPanel.get(), 9501, "表示状態の保存と復元"},
      {dlg->tracerPanel.get(), 5000, "探索パラメータ"},
      {dlg->tracerPanel.get(), 5127, "トレース開始"},
      {dlg->tracerPanel.get(), 5021, "検出点"},
      {&dlg->maskPanels->mask, 7114, "固定"},
  };
  for (const Expected& e : captions) EXPECT_EQ(Caption(*e.window, e.id), e.caption) << e.id;
  const std::string trackerTitle = Caption(*dlg->trackerPanel, 6001);
  EXPECT_NE(trackerTitle, "work volume");
  EXPECT_NE(trackerTitle, "(no control)");
  // Every window's tooltips at once, without a click on a tooltip lamp.
  EXPECT_EQ(Tip(dlg->GetDlgItem(1003)), "プログラムを終了します");
  EXPECT_EQ(Tip(&dlg->browser.filer().updateLamp),
            "ファイルリストを更新します\nフォルダにデータが追加または削除された時に実行してください");
  EXPECT_EQ(Tip(&dlg->interaction.colorBar), "右ドラッグで移動、ホイール操作で値の範囲を変更できます");
  EXPECT_EQ(Tip(&dlg->interaction.scaleBar), "右ドラッグで移動、ホイール操作で回転できます");
  EXPECT_NE(Tip(dlg->settingsPanels->options.GetDlgItem(2121)), "");

  // Back to English: the captions return and the tips go.
  volmira::testing::Click(preferences.english, Middle(preferences.english));
  platform::ProcessPendingMessages();
  EXPECT_EQ(LanguageJa, 0);
  EXPECT_EQ(Caption(*dlg->recordsPanel, 9501), "VIEW SETTING MANAGER");
  EXPECT_EQ(Caption(*dlg->tracerPanel, 5000), "Parameters");
  EXPECT_EQ(Tip(dlg->GetDlgItem(1003)), "");
  EXPECT_EQ(Tip(&dlg->interaction.colorBar), "");
  Close(dlg);
}

// The preferences' three tooltip lamps, clicked in Japanese: "none" leaves no tip on the main
// window and the panels (the browser keeps its titles), "short" and "detail" choose the text;
// the tracer takes the mode when it starts.
TEST_F(DlgPanelsTest, TheTooltipLampsChooseEveryWindowsTipsAndNoneLeavesOnlyTheBrowsersTitles) {
  SaveProfileInt("config", "Prf", 1);
  auto dlg = Start();
  CPrf& preferences = dlg->settingsPanels->preferences;
  volmira::testing::Click(preferences.japanese, Middle(preferences.japanese));
  platform::ProcessPendingMessages();
  ASSERT_EQ(LanguageJa, 1);
  struct Case {
    int lamp;
    const char *mainTip, *browserTip;
    bool panelTips;
  } cases[] = {
      {0, "", "リスト更新", false},
      {1, "正面像", "リスト更新", true},
      {2, "正面像を表示します", "ファイルリストを更新します\nフォルダにデータが追加または削除された時に実行してください", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lamp);
    CLed& lamp = preferences.tipLamps[size_t(c.lamp)];
    volmira::testing::Click(lamp, Middle(lamp));
    platform::ProcessPendingMessages();
    EXPECT_EQ(Tip(dlg->GetDlgItem(1040)), c.mainTip);
    EXPECT_EQ(Tip(&dlg->browser.filer().updateLamp), c.browserTip);
    EXPECT_EQ(Tip(dlg->settingsPanels->options.GetDlgItem(2121)).empty(), !c.panelTips);
    EXPECT_EQ(Tip(preferences.GetDlgItem(4114)).empty(), !c.panelTips);
  }
  volmira::testing::Click(preferences.tipLamps[0], Middle(preferences.tipLamps[0]));
  platform::ProcessPendingMessages();
  Close(dlg);
  dlg = Start();
  EXPECT_EQ(Tip(dlg->GetDlgItem(1040)), "");
  EXPECT_EQ(Tip(dlg->tracerPanel->GetDlgItem(5132)), "");
  Close(dlg);
  LanguageJa = 0;
}

TEST_F(DlgPanelsTest, TheColumnLampsOfThePreferencesChooseTheBrowsersColumns) {
  auto dlg = Start();
  CPrf& preferences = dlg->settingsPanels->preferences;
  CFiler& browser = dlg->browser.filer();
  // Of the twelve, "type" (the sixth) is on by default and its column shown.
  for (uint32_t id = 4140; id <= 4151; ++id) ASSERT_TRUE(preferences.GetDlgItem(id)) << id;
  auto* type = dynamic_cast<CLed*>(preferences.GetDlgItem(4145));
  ASSERT_TRUE(type);
  EXPECT_EQ(type->state, 1);
  EXPECT_GT(browser.list.widths[10], 0);
  preferences.ShowWindow(platform::kSwShow);
  volmira::testing::Click(*type, Middle(*type));
  platform::ProcessPendingMessages();
  EXPECT_EQ(type->state, 0);
  EXPECT_EQ(browser.list.widths[10], 0);
  Close(dlg);
  EXPECT_EQ(LoadProfileInt("Filer", "ShowCol5", -1), 0);
}

TEST_F(DlgPanelsTest, ThePanelsAreSeenThroughAtTheirAlphas) {
  auto dlg = Start();
  struct Alpha {
    platform::Window* panel;
    int alpha;
  } alphas[] = {
      {&dlg->browser.filer(), 244},        {&dlg->settingsPanels->options, 232},
      {&dlg->settingsPanels->preferences, 232}, {dlg->recordsPanel.get(), 222},
      {dlg->tracerPanel.get(), 222},       {dlg->trackerPanel.get(), 222},
      {&dlg->maskPanels->mask, 222},       {&dlg->maskPanels->segInfo, 222},
  };
  for (const Alpha& a : alphas) EXPECT_EQ(a.panel->ConstantAlpha(), a.alpha) << a.panel->GetWindowText();
  EXPECT_EQ(dlg->ConstantAlpha(), 255);
  Close(dlg);
}

}  // namespace
