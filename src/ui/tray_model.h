// What the tray icon shows, computed away from the shell: the tooltip and the
// state colour from the display rows, the icon size for a screen resolution,
// and the icon's picture as a list of drawing operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/texts.h"
#include "state/history.h"
#include "ui/draw_ops.h"

namespace morvane {

inline constexpr size_t kTrayTipMaxChars = 127;  // UTF-16 code units; the shell's field holds 128 with the terminator

struct TraySummary {
    std::u16string tooltip;  // "Ping: A:12ms | B:TIMEOUT", cut to kTrayTipMaxChars or one less, never inside a pair
    bool any_lost = false;   // some row's newest sample was lost
    bool any_slow = false;   // some row's newest sample is at or over its warn_ms
};

// The tooltip's fixed words in `language`; the tooltip before the first round
// is Text(language, TextId::kTrayInitialTip).
TraySummary SummarizeTray(const std::vector<TargetStatus>& rows, Language language);

// Icon edge in pixels for the screen's horizontal dots per inch: 16, 20, 24 or 28.
int32_t IconSizeForDpi(int32_t dpi);

// Red when any target is lost, else amber when any is slow, else green.
Argb IconColour(bool any_lost, bool any_slow);

// The thinnest pens the icon uses, however small it is, so that the ring and
// the trace stay visible below 16 pixels.
inline constexpr float kIconMinRingWidth = 1.2f;
inline constexpr float kIconMinTraceWidth = 1.8f;

// The icon of `size` x `size` pixels: transparent background, dark disc, a ring
// and a pulse trace in the state colour.
DrawList BuildStatusIconFrame(int32_t size, bool any_lost, bool any_slow);

}  // namespace morvane
