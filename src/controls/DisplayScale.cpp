/*
 * Picks the display scale from a forced setting or the primary screen's logical resolution, sets
 * the toolkit's rounding of scale factors, and builds the windows' font for the chosen scale.
 */
#include "controls/DisplayScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace steploom {

DisplayScale DisplayScale::Choose(double logicalDpi, const QByteArray& forced) {
    const QByteArray f = forced.trimmed().toLower();
    if (f == "large") return Large;
    if (f == "normal") return Normal;
    // An unknown or zero resolution stays Normal. For example, 120 dpi gives 1440/120 = 12
    // (Large), and 110 dpi gives 13.09, rounded to 13 (Normal).
    if (logicalDpi <= 0) return Normal;
    // Twips per pixel as the screen reports it: whole twips, 1440 per inch.
    return std::lround(1440.0 / logicalDpi) == 12 ? Large : Normal;
}

DisplayScale DisplayScale::Current() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return Choose(screen ? screen->logicalDotsPerInch() : 96.0, qgetenv("STEPLOOM_DISPLAY_SCALE"));
}

void DisplayScale::PrepareApplication() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

QFont DisplayScale::font() const {
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(large() ? 13 : 11);
    return f;
}

} // namespace steploom
