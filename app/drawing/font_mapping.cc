/*
 * Converts between the stored font block and QFont in both directions. FontFromBlock uses the
 * block's face only when it is installed, and otherwise a generic family taken from the pitch and
 * family byte. BlockFromFont rebuilds that byte from the font's style hint and resolved pitch.
 */
#include "font_mapping.h"

#include <QFontDatabase>
#include <algorithm>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/display_text.h"

namespace {

constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyScript = 0x40;
constexpr uint8_t kFamilyDecorative = 0x50;

struct Fallback {
    QFont::StyleHint hint;
    const char* family;
};

// The high nibble picks the family. Swiss and unknown nibbles fall to the default, where fixed
// pitch in the low two bits gives monospace: 0x21 becomes monospace, 0x22 sans serif.
Fallback FallbackFor(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & 0xF0) {
    case kFamilyRoman:
        return {QFont::Serif, "serif"};
    case kFamilyModern:
        return {QFont::Monospace, "monospace"};
    case kFamilyScript:
        return {QFont::Cursive, "cursive"};
    case kFamilyDecorative:
        return {QFont::Decorative, "fantasy"};
    default:
        if ((pitchAndFamily & 0x03) == kFixedPitch) return {QFont::Monospace, "monospace"};
        return {QFont::SansSerif, "sans-serif"};
    }
}

// Pitch comes from the font as resolved (QFontInfo), not as requested. A style hint with no
// matching family, such as AnyStyle, leaves the high nibble 0.
uint8_t PitchAndFamily(const QFont& font) {
    const uint8_t pitch = QFontInfo(font).fixedPitch() ? kFixedPitch : kVariablePitch;
    switch (font.styleHint()) {
    case QFont::Serif:
        return pitch | kFamilyRoman;
    case QFont::SansSerif:
        return pitch | kFamilySwiss;
    case QFont::Monospace:
    case QFont::TypeWriter:
        return pitch | kFamilyModern;
    case QFont::Cursive:
        return pitch | kFamilyScript;
    case QFont::Decorative:
        return pitch | kFamilyDecorative;
    default:
        return pitch;
    }
}

}  // namespace

QFont FontFromBlock(const FontBlock& block) {
    const QString face = DisplayText(block.lfFaceName);
    const Fallback fallback = FallbackFor(block.lfPitchAndFamily);
    QFont font;
    // An empty face, or one the font database does not list (compared case-insensitively), is
    // replaced by the generic family name: "Tms Rmn" with byte 0x12 becomes "serif".
    const bool installed =
        !face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive);
    font.setFamily(installed ? face : QString::fromLatin1(fallback.family));
    font.setStyleHint(fallback.hint);
    // The sign is dropped, so -22 and 22 both give 22 pixels. Zero leaves the size unset, and
    // pixelSize() then reports -1.
    if (block.lfHeight != 0) font.setPixelSize(std::abs(block.lfHeight));
    // Zero or negative leaves Qt's default weight. Other values are clamped to 1..1000, so 700
    // stays Bold and 400 Normal.
    if (block.lfWeight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(block.lfWeight, 1, 1000)));
    }
    font.setItalic(block.lfItalic != 0);
    font.setUnderline(block.lfUnderline != 0);
    font.setStrikeOut(block.lfStrikeOut != 0);
    return font;
}

FontBlock BlockFromFont(const QFont& font) {
    FontBlock block;
    block.size = kFontBlockSize;
    // Minus the pixel size the font actually resolves to: a 19-pixel font stores -19.
    block.lfHeight = static_cast<int16_t>(-QFontInfo(font).pixelSize());
    block.lfWeight = static_cast<int16_t>(font.weight());
    block.lfItalic = font.italic() ? 1 : 0;
    block.lfUnderline = font.underline() ? 1 : 0;
    block.lfStrikeOut = font.strikeOut() ? 1 : 0;
    block.lfQuality = 2;
    block.lfPitchAndFamily = PitchAndFamily(font);
    block.lfFaceName = TextBytes(font.family());
    return block;
}

FontBlock DesktopDefaultFontBlock() {
    // Only height and average character width come from the application font; the rest of the
    // block comes from DefaultFontBlock.
    const QFontMetrics metrics(QGuiApplication::font());
    return DefaultFontBlock(static_cast<int16_t>(metrics.height()),
                            static_cast<int16_t>(metrics.averageCharWidth()));
}
