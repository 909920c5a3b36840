#include "document_builder.h"

#include <QTimer>

#include "app/commands/dataentry/database_window.h"
#include "app/commands/designer/design_control.h"
#include "app/model/strings/string_table.h"
#include "app/windows/document_window.h"
#include "app/windows/form_font.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "base/window_styles.h"
#include "platform/display_text.h"
#include "platform/form_control.h"

namespace {

// Ids from here on belong to controls that are not fields.
constexpr uint16_t kFirstOtherId = 65000;

}  // namespace

DocumentWindow* BuildWindowFromLayout(const Layout& layout, WindowKind kind,
                                      const std::string& path) {
    if (kind == DatabaseWindow) return BuildDatabaseWindow(layout, path);
    const bool printer = kind == PrinterDefinitionWindow;
    const QString caption =
        DisplayText(layout.header.title) +
        QString::fromStdString(StringText(printer ? msg::PrinterCaption : msg::DefinitionCaption));
    DocumentWindow* window = CreateDocumentWindow(caption, layout.header.windowRect, printer);
    if (window == nullptr) return nullptr;
    ChildInfo& info = window->info();
    SetFontBlock(window, layout.header.font);
    if (printer) {
        info.kind = PrinterDefinitionWindow;
        if (!window->setPageScrollRanges(true)) {
            ShowMessage(msg::PrinterError, msg::Error, kErrorBox);
            QTimer::singleShot(0, window, &QWidget::close);
            return nullptr;
        }
    } else {
        info.definitionState = kDefinitionSaved;
    }
    info.fileName = path;
    info.font = CreateFormFont(window, info.fontBlock);
    info.kind = kind;

    for (const LayoutRecord& record : layout.controls) {
        FormControl* control = CreateDesignControl(window->surface(), record.className,
                                                   HighWord(record.style), LowWord(record.style),
                                                   false);
        control->setGeometry(record.x, record.y, record.width, record.height);
        control->setText(record.text);
        control->setControlId(record.controlId);
        // After the highest id of a field, not the last one read: a moved field may come
        // last with a lower id, and a new control must not take a field's id.
        if (record.controlId < kFirstOtherId && record.controlId >= info.nextControlId) {
            info.nextControlId = static_cast<uint16_t>(record.controlId + 1);
        }
    }
    // Making the controls is not a change of the form.
    info.changed = false;
    return window;
}
