// A frame as data: the ordered drawing operations of the panel or the tray
// icon. The portable code builds the list; the GDI+ playback in the Windows
// layer walks it once, so tests can check every colour, coordinate and text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

using Argb = uint32_t;  // alpha in the top byte

inline constexpr Argb kStatusGreen = 0xFF48E08C;
inline constexpr Argb kStatusAmber = 0xFFFAC337;
inline constexpr Argb kStatusRed = 0xFFFF5252;

enum class FontId { kLabel, kValue, kStats, kHint };

struct FontSpec {
    const char16_t* family;  // tried first; the generic sans-serif family is the fallback
    float size_pt;
    bool bold;
};

// The four panel fonts: "Microsoft YaHei" 9 bold, "Consolas" 9.5 bold,
// "Consolas" 7.5, "Microsoft YaHei" 7.5.
FontSpec GetFontSpec(FontId font);

enum class OpKind {
    kClear,          // whole surface to `colour`
    kFillRectI,      // integer rectangle x, y, w, h
    kFillRect,       // float rectangle
    kStrokeRect,     // float rectangle outline, pen `width`
    kLine,           // x, y to x2, y2, pen `width`
    kText,           // `text` at origin (x, y) in `font`, `font_px` high, at most `clip_w` wide
    kFillEllipse,    // bounding box x, y, w, h
    kStrokeEllipse,  // bounding box x, y, w, h, pen `width`
    kPolyline,       // `points` (x0, y0, x1, y1, ...), pen `width`, round caps and joins
};

struct DrawOp {
    OpKind kind = OpKind::kClear;
    Argb colour = 0;
    float x = 0, y = 0, w = 0, h = 0;  // rectangle, ellipse box, text origin or line start
    float x2 = 0, y2 = 0;              // line end
    float width = 0;                   // pen width
    FontId font = FontId::kLabel;
    float font_px = 0;  // text: em height in pixels; 0 takes the font's size at 96 dpi
    float clip_w = 0;   // text: the column's width; longer text ends in an ellipsis; 0: no limit
    std::u16string text;
    std::vector<float> points;
};

using DrawList = std::vector<DrawOp>;

}  // namespace morvane
