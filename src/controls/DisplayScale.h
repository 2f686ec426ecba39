// The two display scales of the windows. Normal: 96 dots per inch, 15 twips per pixel, grid
// cells 29 x 17. Large: 120 dots per inch, 12 twips per pixel, grid cells 36 x 21, and every
// other position and size 15/12 of its normal value. The scale is chosen from the screen's
// logical resolution, or forced with the environment variable STEPLOOM_DISPLAY_SCALE
// ("large" or "normal") for screenshots and tests. UI thread only.
#pragma once

#include <QByteArray>
#include <QFont>

namespace steploom {

class DisplayScale {
public:
    enum Kind { Normal, Large };

    constexpr DisplayScale(Kind k = Normal) : kind(k) {}

    // Large exactly when the resolution gives 12 twips per pixel (1440 twips per inch);
    // a forced value ("large" / "normal", any case) wins over the resolution.
    static DisplayScale Choose(double logicalDpi, const QByteArray& forced = {});
    // The scale of the primary screen (and of STEPLOOM_DISPLAY_SCALE when set).
    static DisplayScale Current();
    // To be called before the application object is made: whole-number device pixel ratios
    // only, so that a 120 dots-per-inch screen reaches the windows as 120 logical dots per
    // inch (and the large scale) instead of being enlarged by 1.25 by the toolkit.
    static void PrepareApplication();

    constexpr bool large() const { return kind == Large; }
    constexpr int twipsPerPixel() const { return large() ? 12 : 15; }
    constexpr int cellWidth() const { return large() ? 36 : 29; }
    constexpr int cellHeight() const { return large() ? 21 : 17; }
    // A position or size given in pixels at the normal scale: the design value in twips
    // (pixels x 15) divided by this scale's twips per pixel, truncated.
    constexpr int px(int normalPixels) const { return normalPixels * 15 / twipsPerPixel(); }
    // Twips to pixels at this scale.
    constexpr int fromTwips(int twips) const { return twips / twipsPerPixel(); }

    // The windows' font: a condensed face at a pixel size that keeps the longest instrument
    // names, captions and options inside their fixed label widths at either scale.
    QFont font() const;

    constexpr bool operator==(const DisplayScale&) const = default;

private:
    Kind kind;
};

} // namespace steploom
