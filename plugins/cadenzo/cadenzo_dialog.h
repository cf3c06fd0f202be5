// CDlg of cadenzo: the sequencer's main dialog. The user picks a script of the program folder,
// runs it against the viewer that started the sequencer (Start, Stop, Step), repeats it
// (Loop), opens it in a text editor (Edit) and shows or hides the message window (Text). The
// run itself lives in SeqRunner; this class forwards the controls and the timer to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/c_cmb.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/cadenzo/c_lcc_seq.h"
#include "plugins/cadenzo/c_msg.h"
#include "plugins/cadenzo/seq_runner.h"
#include "plugins/cadenzo/seq_script.h"
#include "viewer/link/steady_clock.h"

namespace volmira::cadenzo {

inline constexpr uint32_t kSeqTitleId = 1003;
inline constexpr uint32_t kListId = 1005;
inline constexpr uint32_t kLoopId = 1008;
inline constexpr uint32_t kScriptComboId = 1009;
inline constexpr uint32_t kTextId = 1010;
inline constexpr uint32_t kEditId = 1012;
inline constexpr uint32_t kStartId = 1014;
inline constexpr uint32_t kStopId = 1015;
inline constexpr uint32_t kStepId = 1016;

// The message window's placement when none is saved, in logical pixels for that ratio.
std::string MessagePlacementDefault(double devicePixelRatio);

class CDlg : public plugin::PluginDialog, public SeqRunHost {
 public:
  // `clock` paces the records' writes and the run's pauses (a real clock by default).
  explicit CDlg(LinkClock* clock = nullptr);
  ~CDlg() override;

  // Rebuilds the table from the script the combo box selects.
  void LoadSequenceScript();
  // Writes the sample when the folder holds no script, fills the combo box, selects the
  // remembered script.
  void WriteSampleScript();

  // SeqRunHost
  void ShowSeqMessage(const std::string& title, const std::string& body) override;
  void SetRunLamps(bool start, bool stop, bool step, bool edit) override;
  void ShowListRow(int row, int firstRow) override;
  int FirstVisibleRow() const override { return list.topRow; }
  int VisibleRows() const override { return list.visibleRows; }
  bool LoopOn() const override { return loopLamp.state != 0; }
  void ShowLoops(int loops) override;

  // The editor and its arguments for the selected script.
  std::vector<std::string> EditorCommand() const;

  CSta seqTitle;
  CCmb scriptCombo;
  CLed loopLamp, textLamp, startLamp, stopLamp, stepLamp, editLamp;
  CLccSeq list;
  std::unique_ptr<CMsg> messageWindow;
  ScriptTable table;
  SeqRunner runner;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void OnProgramTick() override;
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;
  bool OnCommand(unsigned id, unsigned code, platform::WindowHandle control) override;
  void OnSize(unsigned type, int width, int height) override;
  CSta& LinkTitle() override { return seqTitle; }  // the title greys when detached

 private:
  void LayOutControls();
  void LayOutList();
  void WatchScripts();
  std::string ScriptPath() const;

  std::vector<std::string> titles_{"#", "command", "parameters"};
  int64_t scriptTime_;
  size_t scriptCount_ = 0;
  bool relayList_ = false;
  platform::Rect lastSize_;
};

}  // namespace volmira::cadenzo
