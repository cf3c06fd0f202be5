// Message boxes, formatted window texts and the bilingual text setters (Japanese when
// LanguageJa is set, else English).
#pragma once

#include <cstdint>
#include <string>

#include "controls/process_values.h"

namespace platform {
class Window;
}

namespace volmira {

// The application's message box with an OK button; returns when the user closes it.
void ShowMessage(const std::string& text);
void ShowMessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetWindowTextF(platform::Window* window, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The text of the dialog's control with that id; nothing when there is none.
void SetItemTextJpEn(platform::Window* dialog, uint32_t id, const std::string& english,
                     const std::string& japanese);
// A lamp's caption (CLed::SetText).
template <class Lamp>
void SetLedTextJpEn(Lamp& lamp, const std::string& english, const std::string& japanese) {
  lamp.SetText(LanguageJa ? japanese : english);
}

// Why a file could not be written, from the errno its writer left, as a line of a message in
// the user's language: the common causes in words a user acts on, any other in the system's
// own text; "" only when no cause was left (errno 0).
std::string WriteFailureReason(int error);
// "<what>\n<cause>\n<path>" (the cause's line left out when WriteFailureReason has none).
std::string WriteFailureMessage(const std::string& what, const std::string& path, int error);

// The caption of the application's message boxes: the program's name.
std::string ApplicationTitle();

}  // namespace volmira
