// The panel's layout as data: one frame of the monitor window as an ordered
// list of drawing operations, built from the display rows. The Windows layer
// plays the list back; nothing here touches the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/history.h"
#include "ui/draw_ops.h"

namespace morvane {

inline constexpr char16_t kHintNormal[] = u"拖动 | 右键托盘菜单 | Esc 退出";
inline constexpr char16_t kHintClickThrough[] = u"穿透已开 (托盘菜单可恢复)";

// The whole panel of `width` x `height` pixels (320 x 36 per row + 28), drawn
// back to front: clear, panel, then per row label, graph box, graph,
// statistics, value, and finally the hint line.
DrawList BuildHudFrame(int32_t width, int32_t height, const std::vector<TargetStatus>& rows, bool click_through);

// The right-hand value: "%4d ms", or "TIMEOUT" for a negative (lost) sample.
std::u16string FormatValueText(int32_t last_ms);

// The statistics line under the graph; with no successful sample (avg_ms
// negative or NaN) only the loss is given.
std::u16string FormatStatsText(float avg_ms, float jitter_ms, float loss);

}  // namespace morvane
