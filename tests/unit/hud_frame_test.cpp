// The panel frame as a list of drawing operations: order, positions, colours,
// fonts and texts, the trend graph's scale and markers, and the number formats;
// the layout at other display scalings, and the cut of text to its column.
#include "ui/hud_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "state/app_state.h"

namespace morvane {
namespace {

constexpr Argb kGood = 0xF548E08C;
constexpr Argb kSlow = 0xF5FAC337;
constexpr Argb kLost = 0xEBFF4B4B;
constexpr float kTol = 1e-4f;

TargetStatus Row(std::u16string label, int32_t warn_ms, std::vector<int32_t> samples, int32_t last_ms = 20,
                 float avg_ms = 20.0f, float jitter_ms = 0.0f, float loss = 0.0f) {
    TargetStatus row;
    row.label = std::move(label);
    row.host = "127.0.0.1";
    row.warn_ms = warn_ms;
    row.last_ms = last_ms;
    row.avg_ms = avg_ms;
    row.jitter_ms = jitter_ms;
    row.loss = loss;
    row.samples = std::move(samples);
    return row;
}

std::vector<DrawOp> OpsOf(const DrawList& ops, OpKind kind) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

// The text op drawn in `font` for row `index` (in drawing order).
DrawOp TextIn(const DrawList& ops, FontId font, size_t index = 0) {
    size_t seen = 0;
    for (const DrawOp& op : ops) {
        if (op.kind == OpKind::kText && op.font == font && seen++ == index) return op;
    }
    ADD_FAILURE() << "no text op number " << index << " in font " << static_cast<int>(font);
    return {};
}

std::string Kinds(const DrawList& ops) {
    std::string out;
    for (const DrawOp& op : ops) {
        switch (op.kind) {
            case OpKind::kClear: out += 'C'; break;
            case OpKind::kFillRectI: out += 'I'; break;
            case OpKind::kFillRect: out += 'F'; break;
            case OpKind::kStrokeRect: out += 'S'; break;
            case OpKind::kLine: out += 'L'; break;
            case OpKind::kText: out += 'T'; break;
            default: out += '?'; break;
        }
    }
    return out;
}

void ExpectText(const DrawOp& op, FontId font, Argb colour, float x, float y, const std::u16string& text) {
    EXPECT_EQ(op.kind, OpKind::kText);
    EXPECT_EQ(op.font, font);
    EXPECT_EQ(op.colour, colour);
    EXPECT_FLOAT_EQ(op.x, x);
    EXPECT_FLOAT_EQ(op.y, y);
    EXPECT_EQ(op.text, text);
}

void ExpectRect(const DrawOp& op, OpKind kind, Argb colour, float x, float y, float w, float h, float width) {
    EXPECT_EQ(op.kind, kind);
    EXPECT_EQ(op.colour, colour);
    EXPECT_FLOAT_EQ(op.x, x);
    EXPECT_FLOAT_EQ(op.y, y);
    EXPECT_FLOAT_EQ(op.w, w);
    EXPECT_FLOAT_EQ(op.h, h);
    EXPECT_FLOAT_EQ(op.width, width);
}

TEST(HudFrame, NoRowsIsPanelBorderAndHint) {
    struct Case {
        Language language;
        bool click_through;
        std::u16string hint;
    } cases[] = {
        {Language::kZh, false, u"拖动 | 右键托盘菜单 | Esc 退出"},
        {Language::kZh, true, u"穿透已开 (托盘菜单可恢复)"},
        {Language::kEn, false, u"Drag | Right-click tray for menu | Esc exits"},
        {Language::kEn, true, u"Click-through on (tray menu turns it off)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.language) << " " << c.click_through);
        const DrawList ops = BuildHudFrame(320, 28, {}, c.click_through, c.language);
        ASSERT_EQ(Kinds(ops), "CIST");
        EXPECT_EQ(ops[0].colour, 0x00000000u);
        ExpectRect(ops[1], OpKind::kFillRectI, 0xAF10141A, 0, 0, 320, 28, 0);
        ExpectRect(ops[2], OpKind::kStrokeRect, 0x46FFFFFF, 0.5f, 0.5f, 319, 27, 1);
        ExpectText(ops[3], FontId::kHint, 0xB4A0AFC3, 10, 10, c.hint);
    }
}

TEST(HudFrame, RowsAreBandsOf36PixelsInDrawingOrder) {
    const std::vector<TargetStatus> rows = {
        Row(u"CF", 120, {}, -1, -1.0f, 0.0f, 0.0f),
        Row(u"网关", 120, {30, 60, 90}, 90, 60.0f, 30.0f, 0.0f),
    };
    const DrawList ops = BuildHudFrame(320, 100, rows, false, Language::kZh);
    // clear, panel, border; row 0: label, box, box border, stats, value;
    // row 1: the same with two graph segments before the stats; hint last.
    ASSERT_EQ(Kinds(ops), "CIS" "TFSTT" "TFSLLTT" "T");

    ExpectText(ops[3], FontId::kLabel, 0xEBCDD7E6, 10, 12, u"CF");
    ExpectRect(ops[4], OpKind::kFillRect, 0x961C222C, 68, 10, 165, 20, 0);
    ExpectRect(ops[5], OpKind::kStrokeRect, 0x2DFFFFFF, 68, 10, 165, 20, 1);
    ExpectText(ops[6], FontId::kStats, 0xC3A5B4C8, 68, 31, u"avg:- jit:- loss:0%");
    ExpectText(ops[7], FontId::kValue, 0xFFFF5252, 240, 12, u"TIMEOUT");

    ExpectText(ops[8], FontId::kLabel, 0xEBCDD7E6, 10, 48, u"网关");
    ExpectRect(ops[9], OpKind::kFillRect, 0x961C222C, 68, 46, 165, 20, 0);
    ExpectRect(ops[10], OpKind::kStrokeRect, 0x2DFFFFFF, 68, 46, 165, 20, 1);
    // Scale 180 (1.5 x 120); baseline 36 + 28 = 64.
    EXPECT_FLOAT_EQ(ops[11].x, 68);
    EXPECT_NEAR(ops[11].y, 64 - 16 * 30 / 180.0, kTol);
    EXPECT_FLOAT_EQ(ops[11].x2, 150.5f);
    EXPECT_NEAR(ops[11].y2, 64 - 16 * 60 / 180.0, kTol);
    EXPECT_FLOAT_EQ(ops[12].x, 150.5f);
    EXPECT_FLOAT_EQ(ops[12].x2, 233);
    EXPECT_NEAR(ops[12].y2, 64 - 16 * 90 / 180.0, kTol);
    ExpectText(ops[13], FontId::kStats, 0xC3A5B4C8, 68, 67, u"avg:60ms jit:30ms loss:0%");
    ExpectText(ops[14], FontId::kValue, 0xFF48E08C, 240, 48, u"  90 ms");

    ExpectText(ops[15], FontId::kHint, 0xB4A0AFC3, 10, 82, u"拖动 | 右键托盘菜单 | Esc 退出");
}

TEST(HudFrame, OneSampleDrawsNoGraphButStillItsTexts) {
    const DrawList ops = BuildHudFrame(320, 64, {Row(u"A", 120, {7}, 7, 7.0f)}, false, Language::kZh);
    EXPECT_EQ(Kinds(ops), "CISTFSTTT");
    EXPECT_EQ(TextIn(ops, FontId::kValue).text, u"   7 ms");
    EXPECT_EQ(TextIn(ops, FontId::kStats).text, u"avg:7ms jit:0ms loss:0%");
}

struct Segment {
    Argb colour;
    float width;
    double x, y, x2, y2;
};

TEST(HudFrame, TrendGraph) {
    // Box of row 0: top 10, graph top 12, baseline 28.
    struct Case {
        const char* name;
        int32_t warn_ms;
        std::vector<int32_t> samples;
        std::vector<Segment> lines;
    } cases[] = {
        {"two samples span the box", 120, {30, 60},
         {{kGood, 1.6f, 68, 28 - 16 * 30 / 180.0, 233, 28 - 16 * 60 / 180.0}}},
        {"newer sample equal to warn is amber", 100, {99, 100, 99},
         {{kSlow, 1.6f, 68, 28 - 16 * 99 / 150.0, 150.5, 28 - 16 * 100 / 150.0},
          {kGood, 1.6f, 150.5, 28 - 16 * 100 / 150.0, 233, 28 - 16 * 99 / 150.0}}},
        {"floor of 20 ms: trace 8 px up", 10, {10, 10, 10},
         {{kSlow, 1.6f, 68, 20, 150.5, 20}, {kSlow, 1.6f, 150.5, 20, 233, 20}}},
        {"scale 1.5 x warn: 30 ms is 2.67 px", 120, {30, 31, 29, 30},
         {{kGood, 1.6f, 68, 28 - 16 * 30 / 180.0, 123, 28 - 16 * 31 / 180.0},
          {kGood, 1.6f, 123, 28 - 16 * 31 / 180.0, 178, 28 - 16 * 29 / 180.0},
          {kGood, 1.6f, 178, 28 - 16 * 29 / 180.0, 233, 28 - 16 * 30 / 180.0}}},
        {"peak sets the scale and reaches the top", 100, {0, 300},
         {{kSlow, 1.6f, 68, 28, 233, 12}}},
        {"lost in the middle", 120, {20, -1, 40},
         {{kLost, 1.5f, 150.5, 12, 150.5, 28},
          {kGood, 1.6f, 150.5, 28, 233, 28 - 16 * 40 / 180.0}}},
        {"lost oldest has no marker", 120, {-1, 20}, {{kGood, 1.6f, 68, 28, 233, 28 - 16 * 20 / 180.0}}},
        {"all lost: markers only", 120, {-1, -1, -1},
         {{kLost, 1.5f, 150.5, 12, 150.5, 28}, {kLost, 1.5f, 233, 12, 233, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawList ops = BuildHudFrame(320, 64, {Row(u"A", c.warn_ms, c.samples)}, false, Language::kZh);
        const std::vector<DrawOp> lines = OpsOf(ops, OpKind::kLine);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(k);
            const Segment& e = c.lines[k];
            EXPECT_EQ(lines[k].colour, e.colour);
            EXPECT_FLOAT_EQ(lines[k].width, e.width);
            EXPECT_NEAR(lines[k].x, e.x, kTol);
            EXPECT_NEAR(lines[k].y, e.y, kTol);
            EXPECT_NEAR(lines[k].x2, e.x2, kTol);
            EXPECT_NEAR(lines[k].y2, e.y2, kTol);
        }
    }
}

TEST(HudFrame, FullHistoryStepsAcrossTheBox) {
    const DrawList ops = BuildHudFrame(320, 64, {Row(u"A", 120, std::vector<int32_t>(60, 5))}, false, Language::kZh);
    const std::vector<DrawOp> lines = OpsOf(ops, OpKind::kLine);
    ASSERT_EQ(lines.size(), 59u);
    EXPECT_FLOAT_EQ(lines.front().x, 68);
    EXPECT_NEAR(lines[29].x2, 68 + 30 * 165 / 59.0, kTol);
    EXPECT_NEAR(lines.back().x2, 233, kTol);
}

TEST(HudFrame, ValueTextAndColour) {
    struct Case {
        int32_t last_ms;
        int32_t warn_ms;
        std::u16string text;
        Argb colour;
    } cases[] = {
        {-1, 120, u"TIMEOUT", 0xFFFF5252},
        {std::numeric_limits<int32_t>::min(), 120, u"TIMEOUT", 0xFFFF5252},
        {0, 120, u"   0 ms", 0xFF48E08C},
        {5, 120, u"   5 ms", 0xFF48E08C},
        {119, 120, u" 119 ms", 0xFF48E08C},
        {120, 120, u" 120 ms", 0xFFFAC337},
        {1, 1, u"   1 ms", 0xFFFAC337},
        {9999, 120, u"9999 ms", 0xFFFAC337},
        {12345, 120, u"12345 ms", 0xFFFAC337},
        {std::numeric_limits<int32_t>::max(), 120, u"2147483647 ms", 0xFFFAC337},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_ms);
        EXPECT_EQ(FormatValueText(c.last_ms, Language::kZh), c.text);
        const DrawList ops = BuildHudFrame(320, 64, {Row(u"A", c.warn_ms, {}, c.last_ms)}, false, Language::kZh);
        ExpectText(TextIn(ops, FontId::kValue), FontId::kValue, c.colour, 240, 12, c.text);
    }
}

TEST(HudFrame, StatisticsText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float avg_ms, jitter_ms, loss;
        std::u16string text;
    } cases[] = {
        {15.0f, 7.4f, 0.0f, u"avg:15ms jit:7ms loss:0%"},
        {0.0f, 0.0f, 0.0f, u"avg:0ms jit:0ms loss:0%"},
        {14.6f, 0.7f, 1.0f / 3.0f, u"avg:15ms jit:1ms loss:33%"},
        {250.2f, 12.0f, 1.0f / 60.0f, u"avg:250ms jit:12ms loss:2%"},
        {1234567.0f, 99999.0f, 0.9f, u"avg:1234567ms jit:99999ms loss:90%"},
        // Exact halves round to even in both builds (the C runtime of Windows
        // would round them up), so the panel reads the same everywhere.
        {2.5f, 0.5f, 0.125f, u"avg:2ms jit:0ms loss:12%"},
        {-1.0f, 0.0f, 1.0f, u"avg:- jit:- loss:100%"},
        {-1.0f, 0.0f, 0.0f, u"avg:- jit:- loss:0%"},
        {nan, 3.0f, 0.25f, u"avg:- jit:- loss:25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avg_ms);
        EXPECT_EQ(FormatStatsText(c.avg_ms, c.jitter_ms, c.loss, Language::kZh), c.text);
    }
}

TEST(HudFrame, Fonts) {
    struct Case {
        FontId font;
        std::u16string family;
        float size_pt;
        bool bold;
    } cases[] = {
        {FontId::kLabel, u"Microsoft YaHei", 9.0f, true},
        {FontId::kValue, u"Consolas", 9.5f, true},
        {FontId::kStats, u"Consolas", 7.5f, false},
        {FontId::kHint, u"Microsoft YaHei", 7.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.font));
        const FontSpec font_spec = GetFontSpec(c.font);
        ASSERT_NE(font_spec.family, nullptr);
        EXPECT_EQ(std::u16string(font_spec.family), c.family);
        EXPECT_FLOAT_EQ(font_spec.size_pt, c.size_pt);
        EXPECT_EQ(font_spec.bold, c.bold);
    }
}

// The rectangle an operation covers, pen widths and text lines included. A text
// line is taken as 1.3 em tall (the panel's fonts are 1.2 to 1.32 em) and as
// wide as its column.
struct Extent {
    float left, top, right, bottom;
};

Extent ExtentOf(const DrawOp& op) {
    const float half = op.width / 2;
    switch (op.kind) {
        case OpKind::kLine:
            return {std::min(op.x, op.x2) - half, std::min(op.y, op.y2) - half, std::max(op.x, op.x2) + half,
                    std::max(op.y, op.y2) + half};
        case OpKind::kText:
            return {op.x, op.y, op.x + op.clip_w, op.y + 1.3f * op.font_px};
        default:
            return {op.x - half, op.y - half, op.x + op.w + half, op.y + op.h + half};
    }
}

// The panel at 100, 125, 150 and 200 %: every length of the 96-dpi layout
// scaled and rounded, the fonts in proportion, every operation inside the
// panel, each row clear of the next and of the hint.
TEST(HudFrameScaled, LayoutAtEveryScale) {
    struct Case {
        float scale;
        int32_t width, row, hint;     // panel width, row band, hint band
        float border;                 // panel and box outline pens
        float label_x, text_y;        // label origin (value at the same height)
        float box_left, box_top, box_w, box_h;
        float baseline, graph_top;    // in the first row
        float stats_y, value_x, hint_from_bottom;
        float value_clip;             // from the value to the right margin
    } cases[] = {
        {1.0f, 320, 36, 28, 1, 10, 12, 68, 10, 165, 20, 28, 12, 31, 240, 18, 74},
        {1.25f, 400, 45, 35, 1, 13, 15, 85, 13, 206, 25, 36, 16, 39, 300, 23, 92},
        {1.5f, 480, 54, 42, 2, 15, 18, 102, 15, 248, 30, 42, 18, 47, 360, 27, 111},
        {2.0f, 640, 72, 56, 2, 20, 24, 136, 20, 330, 40, 56, 24, 62, 480, 36, 148},
    };
    const std::vector<TargetStatus> rows = {
        Row(u"CF", 120, {0, 300}, 0, 150.0f, 150.0f, 0.0f),
        Row(u"网关", 100, {-1, 20, -1}, -1, 20.0f, 0.0f, 2.0f / 3.0f),
        Row(u"DNS", 120, std::vector<int32_t>(60, 119), 12345, 119.0f, 0.0f, 0.0f),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const float w = static_cast<float>(c.width);
        const int32_t height = 3 * c.row + c.hint;
        const float h = static_cast<float>(height);
        ASSERT_EQ(PanelWidth(c.scale), c.width);
        ASSERT_EQ(PanelHeight(rows.size(), c.scale), height);
        const DrawList ops = BuildHudFrame(c.width, height, rows, false, Language::kZh, c.scale);
        ASSERT_EQ(Kinds(ops), "CIS" "TFSLTT" "TFSLLTT" "TFS" + std::string(59, 'L') + "TT" "T");

        ExpectRect(ops[1], OpKind::kFillRectI, 0xAF10141A, 0, 0, w, h, 0);
        ExpectRect(ops[2], OpKind::kStrokeRect, 0x46FFFFFF, c.border / 2, c.border / 2, w - c.border,
                   h - c.border, c.border);
        const DrawOp& label = ops[3];
        ExpectText(label, FontId::kLabel, 0xEBCDD7E6, c.label_x, c.text_y, u"CF");
        EXPECT_FLOAT_EQ(label.clip_w, c.box_left - c.label_x);  // the label ends at the graph
        ExpectRect(ops[4], OpKind::kFillRect, 0x961C222C, c.box_left, c.box_top, c.box_w, c.box_h, 0);
        ExpectRect(ops[5], OpKind::kStrokeRect, 0x2DFFFFFF, c.box_left, c.box_top, c.box_w, c.box_h, c.border);
        // 0 ms on the baseline at the box's left, the 300 ms peak at the top on its right.
        EXPECT_FLOAT_EQ(ops[6].x, c.box_left);
        EXPECT_FLOAT_EQ(ops[6].y, c.baseline);
        EXPECT_FLOAT_EQ(ops[6].x2, c.box_left + c.box_w);
        EXPECT_FLOAT_EQ(ops[6].y2, c.graph_top);
        EXPECT_FLOAT_EQ(ops[6].width, 1.6f * c.scale);
        ExpectText(ops[7], FontId::kStats, 0xC3A5B4C8, c.box_left, c.stats_y, u"avg:150ms jit:150ms loss:0%");
        ExpectText(ops[8], FontId::kValue, 0xFF48E08C, c.value_x, c.text_y, u"   0 ms");
        EXPECT_FLOAT_EQ(ops[8].clip_w, c.value_clip);
        // The second row: one band lower, its lost-sample marker scaled too.
        ExpectText(ops[9], FontId::kLabel, 0xEBCDD7E6, c.label_x, static_cast<float>(c.row) + c.text_y, u"网关");
        EXPECT_FLOAT_EQ(ops[13].width, 1.5f * c.scale);
        ExpectText(ops.back(), FontId::kHint, 0xB4A0AFC3, c.label_x, h - c.hint_from_bottom,
                   u"拖动 | 右键托盘菜单 | Esc 退出");

        // Text keeps its proportion to the layout: the 96-dpi size in pixels times the scale.
        for (const DrawOp& op : ops) {
            if (op.kind != OpKind::kText) continue;
            SCOPED_TRACE(static_cast<int>(op.font));
            EXPECT_FLOAT_EQ(op.font_px, GetFontSpec(op.font).size_pt * 4.0f / 3.0f * c.scale);
            EXPECT_GT(op.clip_w, 0.0f);  // every text has a column
        }

        // Every operation inside the panel; a row's texts and graph clear of the
        // next row, the last row clear of the hint.
        std::vector<Extent> row_extents;
        for (size_t i = 1; i < ops.size(); ++i) {
            SCOPED_TRACE(i);
            const Extent e = ExtentOf(ops[i]);
            EXPECT_GE(e.left, 0.0f);
            EXPECT_GE(e.top, 0.0f);
            EXPECT_LE(e.right, w);
            EXPECT_LE(e.bottom, h);
            const bool starts_row = ops[i].kind == OpKind::kText && ops[i].font == FontId::kLabel;
            const bool hint = ops[i].kind == OpKind::kText && ops[i].font == FontId::kHint;
            if (i < 3) continue;  // the panel's own fill and border
            if (starts_row || hint) row_extents.push_back(e);
            Extent& r = row_extents.back();
            r = {std::min(r.left, e.left), std::min(r.top, e.top), std::max(r.right, e.right),
                 std::max(r.bottom, e.bottom)};
        }
        ASSERT_EQ(row_extents.size(), 4u);
        for (size_t k = 0; k + 1 < row_extents.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_GE(row_extents[k].top, static_cast<float>(k) * static_cast<float>(c.row));
            EXPECT_LE(row_extents[k].bottom, row_extents[k + 1].top);
        }
        // The value's column holds the longest value at a monospace 0.55 em
        // advance plus GDI+'s padding of 1/6 em on either side.
        const float longest = (8 * 0.55f + 2.0f / 6.0f) * FontPixels(FontId::kValue, c.scale);
        EXPECT_GE(ops[8].clip_w, longest);
    }
}

// Widths as a monospace font would give them: 6 px per code unit.
float SixPerUnit(const std::u16string& s) { return 6.0f * static_cast<float>(s.size()); }

TEST(FitText, CutsToTheColumnWithAnEllipsis) {
    const std::u16string face = u"\U0001F600";  // one pair of code units
    struct Case {
        const char* name;
        std::u16string text;
        float max_width;
        std::u16string shown;
    } cases[] = {
        {"fits exactly", u"Gateway", 42, u"Gateway"},
        {"empty", u"", 0, u""},
        {"one unit too wide", u"Gateway", 41, u"Gatew…"},
        {"blank before the ellipsis dropped", u"My router", 24, u"My…"},
        {"not even the ellipsis", u"Gateway", 5, u""},
        {"only the ellipsis", u"Gateway", 11, u"…"},
        {"pair kept whole when it fits", u"ab" + face + u"cd", 30, u"ab" + face + u"…"},
        {"pair never split", u"ab" + face + u"cd", 29, u"ab…"},
        {"pair at the start", face + u"xyz", 17, u"…"},
        {"CJK", u"静默主机名称", 30, u"静默主机…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitText(c.text, c.max_width, SixPerUnit), c.shown);
    }
}

// Whatever the widths, the result fits when anything does, and it is the
// longest beginning that fits.
TEST(FitText, LongestBeginningThatFits) {
    const std::u16string text = u"A label far too long for its column";
    auto narrow_i = [](const std::u16string& s) {
        float w = 0;
        for (char16_t u : s) w += (u == u'i' || u == u'l' || u == u' ') ? 3.0f : (u == u'…' ? 9.0f : 7.0f);
        return w;
    };
    for (float max_width = 9; max_width < narrow_i(text); max_width += 1) {
        SCOPED_TRACE(max_width);
        const std::u16string shown = FitText(text, max_width, narrow_i);
        ASSERT_EQ(shown.back(), u'…');
        EXPECT_LE(narrow_i(shown), max_width);
        const size_t kept = shown.size() - 1;
        ASSERT_EQ(text.compare(0, kept, shown, 0, kept), 0);
        // One more unit of the text (past any blanks) would not fit.
        size_t next = kept + 1;
        while (next < text.size() && text[next - 1] == u' ') ++next;
        if (next < text.size()) {
            EXPECT_GT(narrow_i(text.substr(0, next) + u"…"), max_width);
        }
    }
}

}  // namespace
}  // namespace morvane
