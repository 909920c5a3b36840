// Where the messages of the bitmap units go. Their texts are the string table's.
//
// The bitmap units build without windows, so they do not show message boxes themselves: every
// failure is handed, as finished text, to a `MessageSink` supplied by the caller, which shows it as
// an error box (caption " ERROR ") or, in tests, records it. An operation may report several
// messages and still go on, exactly where a message box would not have stopped it.
#pragma once

#include <functional>
#include <string>

#include "app/model/strings/string_table.h"

using MessageSink = std::function<void(const std::string& message)>;
