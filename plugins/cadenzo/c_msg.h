// CMsg: the message window in which "text" rows show a title and a body; a small sizable
// window that the user drags anywhere by its labels' background. The texts are set whether
// the window is shown or hidden.
#pragma once

#include <string>

#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"

namespace volmira::cadenzo {

class CMsg : public platform::Dialog {
 public:
  CMsg();
  ~CMsg() override;
  // Both labels' places and fonts by the window's outer size.
  void Layout();

  CSta titleLabel;
  CSta bodyLabel;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnSize(unsigned type, int width, int height) override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  bool PreTranslateMessage(platform::Message& message) override;

 private:
  PanelDrag drag_;
  bool laidOut_ = false;
};

// Sets the texts of the one message window (nothing when there is none).
void ShowSeqMessage(const std::string& title, const std::string& body);

}  // namespace volmira::cadenzo
