// Layout and colour rules of the panel. At 96 dpi every row is a 36-pixel band:
// label, a framed trend graph of the held samples, the statistics under the
// graph and the latest value on the right; the bottom 28 pixels carry the hint.
// At any other resolution each of those lengths is scaled and rounded.
#include "ui/hud_frame.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/utf.h"
#include "state/app_state.h"

namespace morvane {

namespace {

constexpr Argb kPanelFill = 0xAF10141A;
constexpr Argb kPanelBorder = 0x46FFFFFF;
constexpr Argb kLabelColour = 0xEBCDD7E6;
constexpr Argb kStatsColour = 0xC3A5B4C8;
constexpr Argb kHintColour = 0xB4A0AFC3;
constexpr Argb kGraphBoxFill = 0x961C222C;
constexpr Argb kGraphBoxBorder = 0x2DFFFFFF;
constexpr Argb kSegmentGood = 0xF548E08C;
constexpr Argb kSegmentSlow = 0xF5FAC337;
constexpr Argb kLostMarker = 0xEBFF4B4B;

// Lengths of the 96-dpi layout in pixels; rows are measured from their band's top.
constexpr int32_t kLabelX = 10;
constexpr int32_t kTextTop = 12;  // label and value
constexpr int32_t kBoxLeft = 68;
constexpr int32_t kBoxTop = 10;
constexpr int32_t kBoxWidth = 165;
constexpr int32_t kBoxHeight = 20;
constexpr int32_t kGraphTop = 2;        // inside the box: the highest point of the trace
constexpr int32_t kGraphBaseline = 18;  // inside the box: zero and lost samples
constexpr int32_t kStatsTop = 31;
constexpr int32_t kValueX = 240;
constexpr int32_t kRightMargin = 6;  // kept free of text at the panel's right edge
constexpr int32_t kHintFromBottom = 18;
constexpr int32_t kBorderWidth = 1;  // panel and graph box outlines
// Trace pens scale without rounding: the trace is anti-aliased anyway, and a
// whole-pixel width would change the 96-dpi picture.
constexpr float kSegmentWidth = 1.6f;
constexpr float kMarkerWidth = 1.5f;

// The layout's lengths at one scale, in pixels.
struct Layout {
    float row_height, label_x, text_top, box_left, box_top, box_width, box_height;
    float graph_top, graph_baseline, stats_top, value_x, right_margin, hint_from_bottom, border;
    float segment_width, marker_width;
};

Layout LayoutAt(float scale) {
    auto px = [scale](int32_t length) { return static_cast<float>(ScaleLength(length, scale)); };
    return Layout{px(kRowHeight),     px(kLabelX),     px(kTextTop),        px(kBoxLeft),
                  px(kBoxTop),        px(kBoxWidth),   px(kBoxHeight),      px(kGraphTop),
                  px(kGraphBaseline), px(kStatsTop),   px(kValueX),         px(kRightMargin),
                  px(kHintFromBottom), px(kBorderWidth), kSegmentWidth * scale, kMarkerWidth * scale};
}

DrawOp Rect(OpKind kind, Argb colour, float x, float y, float w, float h, float width = 0.0f) {
    DrawOp op;
    op.kind = kind;
    op.colour = colour;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.width = width;
    return op;
}

DrawOp Line(Argb colour, float width, float x, float y, float x2, float y2) {
    DrawOp op;
    op.kind = OpKind::kLine;
    op.colour = colour;
    op.x = x;
    op.y = y;
    op.x2 = x2;
    op.y2 = y2;
    op.width = width;
    return op;
}

DrawOp Text(Argb colour, FontId font, float scale, float x, float y, float clip_w, std::u16string text) {
    DrawOp op;
    op.kind = OpKind::kText;
    op.colour = colour;
    op.font = font;
    op.font_px = FontPixels(font, scale);
    op.x = x;
    op.y = y;
    op.clip_w = clip_w;
    op.text = std::move(text);
    return op;
}

Argb ValueColour(int32_t last_ms, int32_t warn_ms) {
    if (last_ms < 0) return kStatusRed;
    return last_ms < warn_ms ? kStatusGreen : kStatusAmber;
}

// The sparkline: oldest sample on the box's left edge, newest on its right.
// Heights are relative to the larger of 20 ms, 1.5 x warn_ms and the peak, so
// a quiet line stays low instead of filling the box.
void AppendGraph(DrawList& ops, const TargetStatus& row, const Layout& l, float box_top) {
    const std::vector<int32_t>& s = row.samples;
    const size_t n = s.size();
    if (n < 2) return;

    float full_ms = std::max(20.0f, 1.5f * static_cast<float>(row.warn_ms));
    for (int32_t v : s) full_ms = std::max(full_ms, static_cast<float>(v));
    const float step = l.box_width / static_cast<float>(n - 1);
    const float baseline = box_top + l.graph_baseline;
    const float top = box_top + l.graph_top;
    const float graph_height = l.graph_baseline - l.graph_top;
    auto x_of = [&](size_t j) { return l.box_left + static_cast<float>(j) * step; };
    auto y_of = [&](int32_t v) {
        if (v < 0) return baseline;
        return baseline - graph_height * std::min(1.0f, static_cast<float>(v) / full_ms);
    };

    for (size_t j = 1; j < n; ++j) {
        const float x = x_of(j);
        if (s[j] < 0) {
            ops.push_back(Line(kLostMarker, l.marker_width, x, top, x, baseline));
        } else {
            const Argb colour = s[j] < row.warn_ms ? kSegmentGood : kSegmentSlow;
            ops.push_back(Line(colour, l.segment_width, x_of(j - 1), y_of(s[j - 1]), x, y_of(s[j])));
        }
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// "%.0f" of the value, widened.
std::u16string WholeNumber(float value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(value));
    return WidenAscii(buf);
}

}  // namespace

FontSpec GetFontSpec(FontId font) {
    switch (font) {
        case FontId::kLabel: return {u"Microsoft YaHei", 9.0f, true};
        case FontId::kValue: return {u"Consolas", 9.5f, true};
        case FontId::kStats: return {u"Consolas", 7.5f, false};
        case FontId::kHint: return {u"Microsoft YaHei", 7.5f, false};
    }
    return {u"Microsoft YaHei", 9.0f, false};
}

float FontPixels(FontId font, float scale) {
    // A point is 1/72 inch: 96/72 pixels at 96 dpi.
    return GetFontSpec(font).size_pt * static_cast<float>(kBaseDpi) / 72.0f * scale;
}

std::u16string FitText(const std::u16string& text, float max_width,
                       const std::function<float(const std::u16string&)>& width_of) {
    if (text.empty() || width_of(text) <= max_width) return text;
    static constexpr char16_t kEllipsis[] = u"\u2026";
    // The beginning of `length` code units, blanks at its end dropped, then the ellipsis.
    auto shortened = [&text](size_t length) {
        while (length > 0 && text[length - 1] == u' ') --length;
        return text.substr(0, length) + kEllipsis;
    };
    if (width_of(kEllipsis) > max_width) return u"";
    // Longer beginnings are never narrower, so the longest one that fits is
    // found by halving. `lo` always fits, `hi` never does.
    size_t lo = 0;
    size_t hi = text.size();
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (IsHighSurrogate(text[mid - 1])) --mid;  // keep the pair whole
        if (mid == lo) mid = lo + 2;                // lo..lo+2 is one pair: try it whole
        if (mid >= hi) break;
        if (width_of(shortened(mid)) <= max_width)
            lo = mid;
        else
            hi = mid;
    }
    return shortened(lo);
}

std::u16string FormatValueText(int32_t last_ms, Language language) {
    if (last_ms < 0) return std::u16string(Text(language, TextId::kTimeout));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d ms", last_ms);
    return WidenAscii(buf);
}

std::u16string FormatStatsText(float avg_ms, float jitter_ms, float loss, Language language) {
    // Scaled in single precision first, so both builds round the same value.
    const float loss_percent = loss * 100.0f;
    const std::u16string loss_text = WholeNumber(loss_percent);
    if (avg_ms >= 0.0f) {
        return FormatText(language, TextId::kStats, {WholeNumber(avg_ms), WholeNumber(jitter_ms), loss_text});
    }
    return FormatText(language, TextId::kStatsNoAnswer, {loss_text});
}

DrawList BuildHudFrame(int32_t width, int32_t height, const std::vector<TargetStatus>& rows, bool click_through,
                       Language language, float scale) {
    const Layout l = LayoutAt(scale);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    DrawList ops;
    ops.reserve(4 + rows.size() * (5 + kHistoryCapacity));

    ops.push_back(Rect(OpKind::kClear, 0x00000000, 0, 0, 0, 0));
    ops.push_back(Rect(OpKind::kFillRectI, kPanelFill, 0, 0, w, h));
    // A pen is centred on its path: half a width in keeps the whole line inside.
    ops.push_back(Rect(OpKind::kStrokeRect, kPanelBorder, l.border / 2, l.border / 2, w - l.border, h - l.border,
                       l.border));

    // Label up to the graph; value and statistics up to the margin at the right.
    const float label_clip = l.box_left - l.label_x;
    const float value_clip = w - l.right_margin - l.value_x;
    const float stats_clip = w - l.right_margin - l.box_left;
    float band = 0;  // top of the row's band
    for (const TargetStatus& row : rows) {
        const float box_top = band + l.box_top;
        ops.push_back(Text(kLabelColour, FontId::kLabel, scale, l.label_x, band + l.text_top, label_clip, row.label));
        ops.push_back(Rect(OpKind::kFillRect, kGraphBoxFill, l.box_left, box_top, l.box_width, l.box_height));
        ops.push_back(
            Rect(OpKind::kStrokeRect, kGraphBoxBorder, l.box_left, box_top, l.box_width, l.box_height, l.border));
        AppendGraph(ops, row, l, box_top);
        ops.push_back(Text(kStatsColour, FontId::kStats, scale, l.box_left, band + l.stats_top, stats_clip,
                           FormatStatsText(row.avg_ms, row.jitter_ms, row.loss, language)));
        ops.push_back(Text(ValueColour(row.last_ms, row.warn_ms), FontId::kValue, scale, l.value_x,
                           band + l.text_top, value_clip, FormatValueText(row.last_ms, language)));
        band += l.row_height;
    }

    ops.push_back(Text(kHintColour, FontId::kHint, scale, l.label_x, h - l.hint_from_bottom,
                       w - l.right_margin - l.label_x,
                       std::u16string(Text(language, click_through ? TextId::kHintClickThrough : TextId::kHintNormal))));
    return ops;
}

}  // namespace morvane
