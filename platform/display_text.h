// Texts of files and forms are bytes. New text is UTF-8; a text that is not valid UTF-8 comes from
// the old platform and is shown as Windows-1252.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString DisplayText(std::string_view bytes);

// The bytes of a text typed or shown by the program: UTF-8.
std::string TextBytes(const QString& text);
