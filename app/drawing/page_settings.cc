/*
 * Saves the printing page layout in the "printing" settings group, with sizes in points, and
 * rebuilds it on a later run. Anything missing or unusable gives the locale's paper in portrait
 * with 10 mm margins. The reader and the writer must use the same seven key names. PrintResolution
 * reports the primary screen's vertical logical DPI.
 */
#include "page_settings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <cmath>

namespace {

constexpr char kGroup[] = "printing";
constexpr int kDefaultResolution = 96;
constexpr double kDefaultMarginMillimetres = 10;

QPageSize LocalePaper() {
    // The US imperial measurement system gets Letter; every other system gets A4.
    const QLocale::MeasurementSystem system = QLocale().measurementSystem();
    return QPageSize(system == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

}  // namespace

QPageLayout RememberedPageLayout() {
    const QPageLayout fallback(LocalePaper(), QPageLayout::Portrait,
                               QMarginsF(kDefaultMarginMillimetres, kDefaultMarginMillimetres,
                                         kDefaultMarginMillimetres, kDefaultMarginMillimetres),
                               QPageLayout::Millimeter);
    QSettings settings;
    settings.beginGroup(kGroup);
    // Missing keys read as 0, so a first run falls back at the size check below.
    const QSizeF points(settings.value("paperWidth").toDouble(),
                        settings.value("paperHeight").toDouble());
    if (points.width() < 1 || points.height() < 1) return fallback;
    // toSize rounds to whole points: 595.28 x 841.89 becomes 595 x 842.
    const QPageSize paper(points.toSize(), QPageSize::Point);
    // Any stored value other than Landscape's, including a missing one, means portrait.
    const auto orientation = settings.value("orientation").toInt() == QPageLayout::Landscape
                                 ? QPageLayout::Landscape
                                 : QPageLayout::Portrait;
    const QMarginsF margins(settings.value("marginLeft").toDouble(),
                            settings.value("marginTop").toDouble(),
                            settings.value("marginRight").toDouble(),
                            settings.value("marginBottom").toDouble());
    // Built with zero margins, so that setMargins can refuse margins that do not fit the paper.
    QPageLayout layout(paper, orientation, QMarginsF(), QPageLayout::Point);
    // Margins that leave no page, from a damaged settings file, fall back.
    if (!layout.setMargins(margins) || layout.paintRect().isEmpty()) return fallback;
    return layout;
}

void RememberPageLayout(const QPageLayout& layout) {
    QSettings settings;
    settings.beginGroup(kGroup);
    const QSizeF points = layout.pageSize().size(QPageSize::Point);
    // Written in points, the unit RememberedPageLayout reads them back in.
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    settings.setValue("paperWidth", points.width());
    settings.setValue("paperHeight", points.height());
    // Stored as the enum's integer and compared against Landscape on reading.
    settings.setValue("orientation", int(layout.orientation()));
    settings.setValue("marginLeft", margins.left());
    settings.setValue("marginTop", margins.top());
    settings.setValue("marginRight", margins.right());
    settings.setValue("marginBottom", margins.bottom());
}

int PrintResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kDefaultResolution;
    // Logical DPI rounded to the nearest integer: 95.6 gives 96.
    return int(std::lround(screen->logicalDotsPerInchY()));
}
