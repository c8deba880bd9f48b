// The tray icon's content: tooltip grammar and cut, state colour, size by
// screen resolution and the icon picture's geometry.
#include "ui/tray_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace morvane {
namespace {

TargetStatus Row(std::u16string label, int32_t last_ms, int32_t warn_ms = 120) {
    TargetStatus row;
    row.label = std::move(label);
    row.last_ms = last_ms;
    row.warn_ms = warn_ms;
    return row;
}

TEST(TrayModel, InitialTip) { EXPECT_EQ(std::u16string(kTrayInitialTip), u"Morvane 网络延迟监控"); }

TEST(TrayModel, TooltipAndState) {
    struct Case {
        const char* name;
        std::vector<TargetStatus> rows;
        std::u16string tooltip;
        bool any_lost;
        bool any_slow;
    } cases[] = {
        {"one good row", {Row(u"CF", 12)}, u"Ping: CF:12ms", false, false},
        {"timed out second row", {Row(u"CF", 12), Row(u"DNS", -1)}, u"Ping: CF:12ms | DNS:TIMEOUT", true, false},
        {"empty label", {Row(u"", 5)}, u"Ping: :5ms", false, false},
        {"zero is a success", {Row(u"lo", 0)}, u"Ping: lo:0ms", false, false},
        {"equal to warn is slow", {Row(u"A", 120, 120)}, u"Ping: A:120ms", false, true},
        {"just below warn", {Row(u"A", 119, 120)}, u"Ping: A:119ms", false, false},
        {"lost and slow", {Row(u"A", -1), Row(u"网关", 300), Row(u"C", 1)},
         u"Ping: A:TIMEOUT | 网关:300ms | C:1ms", true, true},
        {"lost is never slow", {Row(u"A", -1, 1)}, u"Ping: A:TIMEOUT", true, false},
        {"largest value", {Row(u"A", std::numeric_limits<int32_t>::max())}, u"Ping: A:2147483647ms", false, true},
        {"no rows", {}, u"Ping: ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TraySummary summary = SummarizeTray(c.rows);
        EXPECT_EQ(summary.tooltip, c.tooltip);
        EXPECT_EQ(summary.any_lost, c.any_lost);
        EXPECT_EQ(summary.any_slow, c.any_slow);
    }
}

TEST(TrayModel, TooltipIsCutAt127CodeUnits) {
    const std::u16string x40(40, u'x');
    std::u16string smiles;  // 59 characters, 118 code units
    for (int k = 0; k < 59; ++k) smiles += u"\U0001F600";
    struct Case {
        const char* name;
        std::vector<TargetStatus> rows;
        std::u16string tooltip;
    } cases[] = {
        // "Ping: " + label + ":5ms" is 10 units plus the label.
        {"exactly 127 stays whole", {Row(std::u16string(117, u'a'), 5)},
         u"Ping: " + std::u16string(117, u'a') + u":5ms"},
        {"128 loses its last unit", {Row(std::u16string(118, u'a'), 5)},
         u"Ping: " + std::u16string(118, u'a') + u":5m"},
        {"cut inside the third label", {Row(x40, 7), Row(x40, 7), Row(x40, 7)},
         u"Ping: " + x40 + u":7ms | " + x40 + u":7ms | " + std::u16string(27, u'x')},
        {"surrogate pairs count two", {Row(smiles, 5)}, u"Ping: " + smiles + u":5m"},
        // The 61st face's pair would take units 126 and 127: it goes whole.
        {"no half of a pair", {Row(smiles + smiles, 5)}, u"Ping: " + smiles + smiles.substr(0, 2)},
        {"a pair that ends at the cut stays", {Row(u"a" + smiles + smiles, 5)},
         u"Ping: a" + smiles + smiles.substr(0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TraySummary summary = SummarizeTray(c.rows);
        EXPECT_EQ(summary.tooltip, c.tooltip);
    }
}

TEST(TrayModel, IconColour) {
    EXPECT_EQ(IconColour(false, false), 0xFF48E08Cu);
    EXPECT_EQ(IconColour(false, true), 0xFFFAC337u);
    EXPECT_EQ(IconColour(true, false), 0xFFFF5252u);
    EXPECT_EQ(IconColour(true, true), 0xFFFF5252u);
}

TEST(TrayModel, IconSizeForDpi) {
    struct Case {
        int32_t dpi;
        int32_t size;
    } cases[] = {
        {96, 16},  {110, 16}, {111, 20}, {120, 20}, {134, 20},  {135, 24},
        {144, 24}, {167, 24}, {168, 28}, {200, 28}, {0, 16},    {-1, 16},
        {std::numeric_limits<int32_t>::min(), 16}, {std::numeric_limits<int32_t>::max(), 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(IconSizeForDpi(c.dpi), c.size);
    }
}

TEST(TrayModel, IconGeometry) {
    struct Case {
        int32_t s;
        float d, ring_width, diameter, trace_width;
        std::vector<float> trace;  // x0, y0, ... x3, y3
    } cases[] = {
        {16, 1.28f, 1.28f, 13.44f, 1.92f, {3.52f, 10.56f, 6.56f, 5.76f, 9.6f, 11.2f, 12.8f, 5.44f}},
        {20, 1.6f, 1.6f, 16.8f, 2.4f, {4.4f, 13.2f, 8.2f, 7.2f, 12.0f, 14.0f, 16.0f, 6.8f}},
        {24, 1.92f, 1.92f, 20.16f, 2.88f, {5.28f, 15.84f, 9.84f, 8.64f, 14.4f, 16.8f, 19.2f, 8.16f}},
        {28, 2.24f, 2.24f, 23.52f, 3.36f, {6.16f, 18.48f, 11.48f, 10.08f, 16.8f, 19.6f, 22.4f, 9.52f}},
        // Below 16 pixels the pens keep their minimum widths.
        {10, 0.8f, 1.2f, 8.4f, 1.8f, {2.2f, 6.6f, 4.1f, 3.6f, 6.0f, 7.0f, 8.0f, 3.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        const DrawList ops = BuildStatusIconFrame(c.s, false, true);
        ASSERT_EQ(ops.size(), 4u);

        EXPECT_EQ(ops[0].kind, OpKind::kClear);
        EXPECT_EQ(ops[0].colour, 0x00000000u);

        for (size_t k : {size_t{1}, size_t{2}}) {
            EXPECT_FLOAT_EQ(ops[k].x, c.d);
            EXPECT_FLOAT_EQ(ops[k].y, c.d);
            EXPECT_FLOAT_EQ(ops[k].w, c.diameter);
            EXPECT_FLOAT_EQ(ops[k].h, c.diameter);
        }
        EXPECT_EQ(ops[1].kind, OpKind::kFillEllipse);
        EXPECT_EQ(ops[1].colour, 0xF010161Eu);
        EXPECT_EQ(ops[2].kind, OpKind::kStrokeEllipse);
        EXPECT_EQ(ops[2].colour, 0xDCFAC337u);
        EXPECT_FLOAT_EQ(ops[2].width, c.ring_width);

        EXPECT_EQ(ops[3].kind, OpKind::kPolyline);
        EXPECT_EQ(ops[3].colour, 0xFFFAC337u);
        EXPECT_FLOAT_EQ(ops[3].width, c.trace_width);
        ASSERT_EQ(ops[3].points.size(), c.trace.size());
        for (size_t k = 0; k < c.trace.size(); ++k) EXPECT_NEAR(ops[3].points[k], c.trace[k], 1e-4f) << k;
    }
}

TEST(TrayModel, IconRingAndTraceFollowTheState) {
    struct Case {
        bool any_lost, any_slow;
        Argb ring, trace;
    } cases[] = {
        {false, false, 0xDC48E08C, 0xFF48E08C},
        {true, true, 0xDCFF5252, 0xFFFF5252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        const DrawList ops = BuildStatusIconFrame(16, c.any_lost, c.any_slow);
        ASSERT_EQ(ops.size(), 4u);
        EXPECT_EQ(ops[1].colour, 0xF010161Eu);  // the disc stays dark whatever the state
        EXPECT_EQ(ops[2].colour, c.ring);
        EXPECT_EQ(ops[3].colour, c.trace);
    }
}

}  // namespace
}  // namespace morvane
