// Modal message boxes with the platform's button styles and return codes.
// Tests set a responder so that no box ever blocks a run. Programs started by end-to-end
// tests are answered through the environment: with VOLMIRA_MESSAGE_BOX_ANSWER set, no box is
// shown, caption and text go to standard error as one line, and the answer is that number
// (any other value: what Escape would answer).
#pragma once

#include <functional>
#include <string>

namespace platform {

class Window;

// Buttons.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbAbortRetryIgnore = 0x2;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbRetryCancel = 0x5;
// Icons.
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
// Default button.
inline constexpr unsigned kMbDefButton2 = 0x100;
inline constexpr unsigned kMbDefButton3 = 0x200;
// Modality and placement (accepted; the box is always application-modal and on top).
inline constexpr unsigned kMbSystemModal = 0x1000;
inline constexpr unsigned kMbTaskModal = 0x2000;
inline constexpr unsigned kMbSetForeground = 0x10000;
inline constexpr unsigned kMbTopMost = 0x40000;

// Shows the box and returns the button chosen: kIdOk 1, kIdCancel 2, kIdAbort 3, kIdRetry 4,
// kIdIgnore 5, kIdYes 6, kIdNo 7 (messages.h). Escape or closing the box gives Cancel where
// the box has it, OK for an OK box, and No for a Yes/No box.
int MessageBox(Window* owner, const std::string& text, const std::string& caption,
               unsigned style);

// With a responder set, MessageBox shows nothing and returns the responder's answer.
using MessageBoxResponder =
    std::function<int(const std::string& text, const std::string& caption, unsigned style)>;
// Returns the previous responder; an empty function restores the real box.
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// On the offscreen platform a real box that stays unanswered this long (60 s) ends the process
// with exit status 3, its caption and text on standard error: nobody can see it to answer.
void SetUnansweredBoxMs(int ms);

}  // namespace platform
