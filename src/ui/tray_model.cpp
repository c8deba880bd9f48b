// Tray icon content without the shell: tooltip grammar, state colour, size
// steps by screen resolution and the icon's disc, ring and pulse trace.
#include "ui/tray_model.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf.h"

namespace morvane {

namespace {

constexpr Argb kDiscFill = 0xF010161E;
constexpr Argb kRingAlpha = 0xDC000000;

// The first half of a surrogate pair (labels hold no unpaired ones).
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

TraySummary SummarizeTray(const std::vector<TargetStatus>& rows, Language language) {
    TraySummary summary;
    std::u16string& tip = summary.tooltip;
    tip = Text(language, TextId::kTrayTipHead);
    bool first = true;
    for (const TargetStatus& row : rows) {
        if (!first) tip += Text(language, TextId::kTrayTipSeparator);
        first = false;
        tip += row.label;
        tip += u':';
        if (row.last_ms < 0) {
            tip += Text(language, TextId::kTimeout);
            summary.any_lost = true;
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "%d", row.last_ms);
            tip += FormatText(language, TextId::kTrayTipMs, {WidenAscii(buf)});
            if (row.last_ms >= row.warn_ms) summary.any_slow = true;
        }
    }
    // Cut by code units, as the shell's fixed field does, even inside a label,
    // but never between the two halves of a surrogate pair.
    if (tip.size() > kTrayTipMaxChars) {
        const bool splits_pair = IsHighSurrogate(tip[kTrayTipMaxChars - 1]);
        tip.resize(splits_pair ? kTrayTipMaxChars - 1 : kTrayTipMaxChars);
    }
    return summary;
}

int32_t IconSizeForDpi(int32_t dpi) {
    if (dpi <= 0) dpi = 96;
    const int64_t scale = static_cast<int64_t>(dpi) * 100 / 96;  // percent of 96 dpi; 64-bit so no dpi overflows
    if (scale >= 175) return 28;
    if (scale >= 140) return 24;
    if (scale >= 115) return 20;
    return 16;
}

Argb IconColour(bool any_lost, bool any_slow) {
    if (any_lost) return kStatusRed;
    return any_slow ? kStatusAmber : kStatusGreen;
}

DrawList BuildStatusIconFrame(int32_t size, bool any_lost, bool any_slow) {
    const float s = static_cast<float>(size);
    const float d = 0.08f * s;  // disc inset
    const Argb c = IconColour(any_lost, any_slow);
    DrawList ops(4);

    ops[0].kind = OpKind::kClear;
    ops[0].colour = 0x00000000;

    DrawOp& disc = ops[1];
    disc.kind = OpKind::kFillEllipse;
    disc.colour = kDiscFill;
    disc.x = d;
    disc.y = d;
    disc.w = s - 2.0f * d;
    disc.h = s - 2.0f * d;

    DrawOp& ring = ops[2];
    ring = disc;
    ring.kind = OpKind::kStrokeEllipse;
    ring.colour = (c & 0x00FFFFFF) | kRingAlpha;
    ring.width = std::max(d, kIconMinRingWidth);

    DrawOp& trace = ops[3];
    trace.kind = OpKind::kPolyline;
    trace.colour = c;
    trace.width = std::max(0.12f * s, kIconMinTraceWidth);
    trace.points = {0.22f * s, 0.66f * s, 0.41f * s, 0.36f * s, 0.60f * s, 0.70f * s, 0.80f * s, 0.34f * s};
    return ops;
}

}  // namespace morvane
