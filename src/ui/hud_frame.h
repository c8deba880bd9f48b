// The panel's layout as data: one frame of the monitor window as an ordered
// list of drawing operations, built from the display rows. The Windows layer
// plays the list back; nothing here touches the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/texts.h"
#include "state/history.h"
#include "ui/draw_ops.h"

namespace morvane {

// The whole panel of `width` x `height` pixels (PanelWidth and PanelHeight at
// `scale`: 320 x 36 per row + 28 at 1), drawn back to front: clear, panel, then
// per row label, graph box, graph, statistics, value, and finally the hint
// line, in `language`. Every length of the 96-dpi layout is multiplied by `scale` and rounded
// to whole pixels; the text sizes follow the same scale.
DrawList BuildHudFrame(int32_t width, int32_t height, const std::vector<TargetStatus>& rows, bool click_through,
                       Language language, float scale = 1.0f);

// The em height in pixels of a panel font at `scale` (its point size at 96 dpi
// times the scale), so that text keeps its proportion to the layout whatever
// resolution the drawing surface reports.
float FontPixels(FontId font, float scale = 1.0f);

// The text to draw in a column `max_width` pixels wide, `width_of` giving the
// drawn width of a string: the text itself when it fits, otherwise its longest
// beginning that fits with an ellipsis after it (blanks before the ellipsis
// dropped, a surrogate pair never split); empty when not even the ellipsis fits.
std::u16string FitText(const std::u16string& text, float max_width,
                       const std::function<float(const std::u16string&)>& width_of);

// The right-hand value: "%4d ms", or "TIMEOUT" for a negative (lost) sample.
std::u16string FormatValueText(int32_t last_ms, Language language);

// The statistics line under the graph; with no successful sample (avg_ms
// negative or NaN) only the loss is given.
std::u16string FormatStatsText(float avg_ms, float jitter_ms, float loss, Language language);

}  // namespace morvane
