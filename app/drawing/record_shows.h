// What a form would show for a stored record, for printing records straight from the database.
//
// Field i of a record belongs to the form's field control with id FIRST_FIELD_ID + i (the
// definition's layout): an edit shows the field string, a check box the state it holds, a bitmap
// field the picture that the bitmap store keeps under its identifier, stretched, as a freshly
// opened form shows it. Fields past the record's end show nothing.
#pragma once

#include <string>
#include <vector>

#include "app/model/bitmaps/messages.h"
#include "app/model/definitions/layout.h"
#include "printed_page.h"

// `bitmapStore` is the store's path, empty for a database without one; its read failures go to
// `report` and leave the field without a picture.
FormShows RecordShows(const Layout& form, const std::vector<std::string>& record,
                      const std::string& bitmapStore, const MessageSink& report);
