// The program's message boxes. Texts and captions are string-table numbers (string_table.h).
//
// ShowMessage and ShowMessageFormatted disable the frame and every window in it while the box is
// up, and give the focus back to the window that had it. ShowError shows " ERROR!! " boxes with
// the hand icon and leaves the frame enabled; when the ISAM layer has an error number it shows a
// second box with the layer's message for it.
#pragma once

#include <initializer_list>
#include <string>

#include "app/model/strings/string_table.h"
#include "platform/prompter.h"

struct BoxStyle {
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    int defaultButton = 0;
};

inline constexpr BoxStyle kErrorBox{BoxButtons::Ok, BoxIcon::Error};
inline constexpr BoxStyle kWarningBox{BoxButtons::Ok, BoxIcon::Warning};
inline constexpr BoxStyle kInformationBox{BoxButtons::Ok, BoxIcon::Information};

BoxAnswer ShowMessage(int text, int caption, BoxStyle style);
BoxAnswer ShowMessageFormatted(int text, int caption, BoxStyle style,
                               std::initializer_list<MessageArgument> args);
// A message whose text was filled in elsewhere (the platform-free units fill their own).
BoxAnswer ShowMessageText(const std::string& text, int caption, BoxStyle style);

// With `quit` the program ends with code 1 once the current work is done.
void ShowError(int number, bool quit = false);

// Enables or disables the frame with every window in it.
void EnableAppWindows(bool enable);
// Busy: the windows disabled and the wait cursor shown, `appBusy` set; and back.
void SetAppBusy(bool busy);
// Handles every waiting event, so that long work stays answerable.
void PumpMessages();
