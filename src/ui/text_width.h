// Fewer text measurements per frame, with the same picture. A text drawn in a
// column is measured only when it could overflow: printable ASCII text gets an
// upper bound on its width from a few per-font figures, and every width that is
// measured is kept across frames (labels do not change between frames). A
// measurement that failed is never kept: the text is measured again next frame.
#pragma once

#include <cstddef>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "ui/draw_ops.h"

namespace morvane {

// The drawn width of a text in pixels; nothing when the measurement failed.
using WidthFn = std::function<std::optional<float>(const std::u16string&)>;

// A font as drawn: the panel font, its em height in pixels, and whether the
// generic family stood in for a missing one (widths differ then).
struct FontKey {
    FontId font = FontId::kLabel;
    float px = 0;
    bool generic = false;
    auto operator<=>(const FontKey&) const = default;
};

// What a font gives the printable ASCII characters (U+0020 to U+007E), from
// which the width of any such text is bounded without measuring it.
struct AsciiMetrics {
    float first = 0;    // the widest measurement of one character alone
    float advance = 0;  // the most a measurement grows by one more character
    bool usable = false;  // false when a measurement failed or read 0: nothing is bounded
    bool failed = false;  // a measurement gave no width: measure again, do not keep
};

// Measures each printable ASCII character alone and doubled (190 measurements).
// A measurement is its glyphs' advances plus the font's padding, so the growth
// from one character to two is that character's advance. (A blank at the end
// of a text may go unmeasured; a blank's advance inside one is still below the
// widest of the other characters'.)
AsciiMetrics MeasureAsciiMetrics(const WidthFn& measure);

// An upper bound on the measured width of `text`: the widest single character
// for the first, the widest advance for every further one, plus slack for
// rounding. Empty when the text is empty or not all printable ASCII, or the
// metrics are not usable.
std::optional<float> AsciiWidthBound(const std::u16string& text, const AsciiMetrics& metrics);

// Widths kept between frames, and the ASCII metrics of each font met. Bounded:
// two generations of at most kGeneration widths; a width found in the older
// one moves to the newer one, and when the newer one is full the older one is
// dropped. So a text drawn in every frame stays, one gone for a generation
// goes, and at most 2 x kGeneration widths are ever held.
struct KeptWidths {
    static constexpr size_t kGeneration = 512;
    static constexpr size_t kMaxFonts = 16;  // metrics; dropped all at once past that
    std::map<std::pair<FontKey, std::u16string>, float> recent;
    std::map<std::pair<FontKey, std::u16string>, float> older;
    std::map<FontKey, AsciiMetrics> ascii;
};

// The kept width of `text` in `font`, else `measure`'s, which is then kept;
// nothing, and nothing kept, when that measurement failed.
std::optional<float> KeptWidth(KeptWidths& kept, const FontKey& font, const std::u16string& text,
                               const WidthFn& measure);

// FitText with `measure`, a failed measurement counting as too wide: a text is
// never drawn past its column on a width nobody measured.
std::u16string FitTextMeasured(const std::u16string& text, float max_width, const WidthFn& measure);

// What FitTextMeasured gives for `text` in a column `max_width` wide, with
// `measure` called only when needed: not at all when the text's ASCII bound
// fits, and then once per string ever (until it leaves the kept widths). Metrics
// and widths whose measurement failed are measured again by the next call.
std::u16string FitTextKept(KeptWidths& kept, const FontKey& font, const std::u16string& text, float max_width,
                           const WidthFn& measure);

}  // namespace morvane
