// Measuring only what could overflow: the ASCII width bound and the widths
// kept between frames (see text_width.h).
#include "ui/text_width.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/hud_frame.h"

namespace morvane {

namespace {

constexpr char16_t kFirstPrintable = u' ';
constexpr char16_t kLastPrintable = u'~';
// Covers the rounding of the bound's own float sum against the measurer's.
constexpr float kRoundingSlack = 0.01f;

bool IsPrintableAscii(char16_t unit) { return unit >= kFirstPrintable && unit <= kLastPrintable; }

}  // namespace

AsciiMetrics MeasureAsciiMetrics(const WidthFn& measure) {
    AsciiMetrics m;
    bool zero_width = false;
    for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) {
        const std::optional<float> one_measured = measure(std::u16string(1, c));
        const std::optional<float> two_measured = measure(std::u16string(2, c));
        if (!one_measured || !two_measured) {
            m.failed = true;
            continue;
        }
        const float one = *one_measured;
        const float two = *two_measured;
        // A width of 0 would make a bound too small; a blank alone may measure 0
        // where trailing blanks are not measured.
        if ((c != u' ' && !(one > 0.0f)) || !std::isfinite(one) || !std::isfinite(two)) zero_width = true;
        m.first = std::max(m.first, one);
        m.advance = std::max(m.advance, two - one);
    }
    m.usable = !zero_width && !m.failed && m.advance > 0.0f;
    return m;
}

std::optional<float> AsciiWidthBound(const std::u16string& text, const AsciiMetrics& metrics) {
    if (!metrics.usable || text.empty() || !std::all_of(text.begin(), text.end(), IsPrintableAscii)) return {};
    return metrics.first + static_cast<float>(text.size() - 1) * metrics.advance + kRoundingSlack;
}

std::optional<float> KeptWidth(KeptWidths& kept, const FontKey& font, const std::u16string& text,
                               const WidthFn& measure) {
    std::pair<FontKey, std::u16string> key{font, text};
    if (auto it = kept.recent.find(key); it != kept.recent.end()) return it->second;
    float width = 0;
    if (auto it = kept.older.find(key); it != kept.older.end()) {
        width = it->second;
        kept.older.erase(it);
    } else {
        const std::optional<float> measured = measure(text);
        if (!measured) return std::nullopt;
        width = *measured;
    }
    if (kept.recent.size() >= KeptWidths::kGeneration) {
        kept.older = std::move(kept.recent);
        kept.recent.clear();
    }
    kept.recent.emplace(std::move(key), width);
    return width;
}

std::u16string FitTextMeasured(const std::u16string& text, float max_width, const WidthFn& measure) {
    return FitText(text, max_width, [&](const std::u16string& s) {
        return measure(s).value_or(std::numeric_limits<float>::infinity());
    });
}

std::u16string FitTextKept(KeptWidths& kept, const FontKey& font, const std::u16string& text, float max_width,
                           const WidthFn& measure) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), IsPrintableAscii)) {
        std::optional<float> bound;
        if (auto it = kept.ascii.find(font); it != kept.ascii.end()) {
            bound = AsciiWidthBound(text, it->second);
        } else {
            const AsciiMetrics metrics = MeasureAsciiMetrics(measure);
            if (!metrics.failed) {
                if (kept.ascii.size() >= KeptWidths::kMaxFonts) kept.ascii.clear();
                kept.ascii.emplace(font, metrics);
            }
            bound = AsciiWidthBound(text, metrics);
        }
        if (bound && *bound <= max_width) return text;
    }
    return FitTextMeasured(text, max_width,
                           [&](const std::u16string& s) { return KeptWidth(kept, font, s, measure); });
}

}  // namespace morvane
