// Layout and colour rules of the panel. Every row is a 36-pixel band: label,
// a framed trend graph of the held samples, the statistics under the graph and
// the latest value on the right; the bottom 28 pixels carry the hint.
#include "ui/hud_frame.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/utf.h"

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

constexpr int32_t kRowHeight = 36;  // pixels per target band
constexpr float kLabelX = 10.0f;
constexpr float kBoxLeft = 68.0f;
constexpr float kBoxWidth = 165.0f;
constexpr float kBoxHeight = 20.0f;
constexpr float kValueX = 240.0f;
constexpr float kGraphHeight = 16.0f;  // from the baseline up to the box top + 2
constexpr float kSegmentWidth = 1.6f;
constexpr float kMarkerWidth = 1.5f;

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

DrawOp Text(Argb colour, FontId font, float x, float y, std::u16string text) {
    DrawOp op;
    op.kind = OpKind::kText;
    op.colour = colour;
    op.font = font;
    op.x = x;
    op.y = y;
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
void AppendGraph(DrawList& ops, const TargetStatus& row, float box_top) {
    const std::vector<int32_t>& s = row.samples;
    const size_t n = s.size();
    if (n < 2) return;

    float scale = std::max(20.0f, 1.5f * static_cast<float>(row.warn_ms));
    for (int32_t v : s) scale = std::max(scale, static_cast<float>(v));
    const float step = kBoxWidth / static_cast<float>(n - 1);
    const float baseline = box_top + 18.0f;
    const float top = box_top + 2.0f;
    auto x_of = [&](size_t j) { return kBoxLeft + static_cast<float>(j) * step; };
    auto y_of = [&](int32_t v) {
        if (v < 0) return baseline;
        return baseline - kGraphHeight * std::min(1.0f, static_cast<float>(v) / scale);
    };

    for (size_t j = 1; j < n; ++j) {
        const float x = x_of(j);
        if (s[j] < 0) {
            ops.push_back(Line(kLostMarker, kMarkerWidth, x, top, x, baseline));
        } else {
            const Argb colour = s[j] < row.warn_ms ? kSegmentGood : kSegmentSlow;
            ops.push_back(Line(colour, kSegmentWidth, x_of(j - 1), y_of(s[j - 1]), x, y_of(s[j])));
        }
    }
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

std::u16string FormatValueText(int32_t last_ms) {
    if (last_ms < 0) return u"TIMEOUT";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d ms", last_ms);
    return WidenAscii(buf);
}

std::u16string FormatStatsText(float avg_ms, float jitter_ms, float loss) {
    // Scaled in single precision first, so both builds round the same value.
    const float loss_percent = loss * 100.0f;
    char buf[96];
    if (avg_ms >= 0.0f) {
        std::snprintf(buf, sizeof buf, "avg:%.0fms jit:%.0fms loss:%.0f%%", static_cast<double>(avg_ms),
                      static_cast<double>(jitter_ms), static_cast<double>(loss_percent));
    } else {
        std::snprintf(buf, sizeof buf, "avg:- jit:- loss:%.0f%%", static_cast<double>(loss_percent));
    }
    return WidenAscii(buf);
}

DrawList BuildHudFrame(int32_t width, int32_t height, const std::vector<TargetStatus>& rows, bool click_through) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    DrawList ops;
    ops.reserve(4 + rows.size() * (5 + kHistoryCapacity));

    ops.push_back(Rect(OpKind::kClear, 0x00000000, 0, 0, 0, 0));
    ops.push_back(Rect(OpKind::kFillRectI, kPanelFill, 0, 0, w, h));
    ops.push_back(Rect(OpKind::kStrokeRect, kPanelBorder, 0.5f, 0.5f, w - 1.0f, h - 1.0f, 1.0f));

    int32_t band = 0;  // top of the row's 36-pixel band
    for (const TargetStatus& row : rows) {
        const float box_top = static_cast<float>(band + 10);
        ops.push_back(Text(kLabelColour, FontId::kLabel, kLabelX, static_cast<float>(band + 12), row.label));
        ops.push_back(Rect(OpKind::kFillRect, kGraphBoxFill, kBoxLeft, box_top, kBoxWidth, kBoxHeight));
        ops.push_back(Rect(OpKind::kStrokeRect, kGraphBoxBorder, kBoxLeft, box_top, kBoxWidth, kBoxHeight, 1.0f));
        AppendGraph(ops, row, box_top);
        ops.push_back(Text(kStatsColour, FontId::kStats, kBoxLeft, static_cast<float>(band + 31),
                           FormatStatsText(row.avg_ms, row.jitter_ms, row.loss)));
        ops.push_back(Text(ValueColour(row.last_ms, row.warn_ms), FontId::kValue, kValueX,
                           static_cast<float>(band + 12), FormatValueText(row.last_ms)));
        band += kRowHeight;
    }

    ops.push_back(
        Text(kHintColour, FontId::kHint, kLabelX, h - 18.0f, click_through ? kHintClickThrough : kHintNormal));
    return ops;
}

}  // namespace morvane
