// The tray icon's content: tooltip grammar and cut, state colour, size by
// screen resolution and the icon picture's geometry.
#include "ui/tray_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Feeds hand-made rows, states and sizes to the tray functions and compares the values they
// return; nothing is drawn. Row sets the label, the last time and the slow limit, 120 unless
// given, and leaves the other fields at their defaults; a last time of -1 is a lost answer.
// SummarizeTray turns rows into a tooltip and two flags. The same two flags choose the colour in
// IconColour and in BuildStatusIconFrame, whose draw list is checked shape by shape.
TargetStatus Row(std::u16string label, int32_t last_ms, int32_t warn_ms = 120) {
    TargetStatus row;
    row.label = std::move(label);
    row.last_ms = last_ms;
    row.warn_ms = warn_ms;
    return row;
}


// The flags are gathered over all rows, independently: one lost row and one slow row set both. A
// lost row never counts as slow, even with a limit of 1, while the limit itself is already slow:
// 120 against 120 is, 119 is not.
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
        const TraySummary summary = SummarizeTray(c.rows, Language::kZh);
        EXPECT_EQ(summary.tooltip, c.tooltip);
        EXPECT_EQ(summary.any_lost, c.any_lost);
        EXPECT_EQ(summary.any_slow, c.any_slow);
    }
}

TEST(TrayModel, TooltipIsCutAt127CodeUnits) {
    // Three such labels trace the cut: 6 units of "Ping: ", then twice 40 + 4 for label and time
    // and 3 for the bar make 100, so 27 of the third label's 40 remain.
    const std::u16string x40(40, u'x');
    std::u16string smiles;  // 59 characters, 118 code units
    // Each face is a surrogate pair. Two runs after "Ping: " reach unit 124 with the first 59
    // faces and 126 with one more; the single unit left can't hold a pair, so the tooltip ends at
    // 126. With an "a" in front the same face ends exactly at 127 and stays.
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
        const TraySummary summary = SummarizeTray(c.rows, Language::kZh);
        EXPECT_EQ(summary.tooltip, c.tooltip);
    }
}

TEST(TrayModel, IconColour) {
    EXPECT_EQ(IconColour(false, false), 0xFF48E08Cu);
    EXPECT_EQ(IconColour(false, true), 0xFFFAC337u);
    EXPECT_EQ(IconColour(true, false), 0xFFFF5252u);
    // With both flags set, lost wins over slow.
    EXPECT_EQ(IconColour(true, true), 0xFFFF5252u);
}

// The cases sit on both sides of each step: 110 and 111, 134 and 135, 167 and 168. Zero and
// negative resolutions give the smallest size, and the largest integer must give 28 without
// overflowing on the way.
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

// The 16-pixel icon, the one a 96-dpi screen shows, exactly as designed.
TEST(TrayModel, IconAt16Pixels) {
    const DrawList ops = BuildStatusIconFrame(16, false, true);
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, OpKind::kClear);
    // Alpha 0, so the corners outside the disc stay transparent.
    EXPECT_EQ(ops[0].colour, 0x00000000u);
    for (size_t k : {size_t{1}, size_t{2}}) {
        // Disc and ring share one box, inset by 1.28 on each side: 16 - 2 * 1.28 = 13.44.
        EXPECT_FLOAT_EQ(ops[k].x, 1.28f);
        EXPECT_FLOAT_EQ(ops[k].y, 1.28f);
        EXPECT_FLOAT_EQ(ops[k].w, 13.44f);
        EXPECT_FLOAT_EQ(ops[k].h, 13.44f);
    }
    EXPECT_EQ(ops[1].kind, OpKind::kFillEllipse);
    EXPECT_EQ(ops[1].colour, 0xF010161Eu);
    EXPECT_EQ(ops[2].kind, OpKind::kStrokeEllipse);
    // The ring takes the state's colour with alpha DC, the trace below takes it opaque.
    EXPECT_EQ(ops[2].colour, 0xDCFAC337u);
    EXPECT_FLOAT_EQ(ops[2].width, 1.28f);
    EXPECT_EQ(ops[3].kind, OpKind::kPolyline);
    EXPECT_EQ(ops[3].colour, 0xFFFAC337u);
    EXPECT_FLOAT_EQ(ops[3].width, 1.92f);
    // Flat x, y pairs: four points, from (3.52, 10.56) to (12.8, 5.44). As y grows downwards, the
    // line rises, falls and rises again.
    const std::vector<float> trace = {3.52f, 10.56f, 6.56f, 5.76f, 9.6f, 11.2f, 12.8f, 5.44f};
    ASSERT_EQ(ops[3].points.size(), trace.size());
    for (size_t k = 0; k < trace.size(); ++k) EXPECT_NEAR(ops[3].points[k], trace[k], 1e-4f) << k;
}

// At every size an icon can have: everything, pens included, inside the square;
// no pen thinner than its minimum; disc and ring centred; the trace, round caps
// included, on the disc within the ring's outer edge; nothing thinner than at
// the size below.
TEST(TrayModel, IconAtEverySizeStaysInsideItsSquare) {
    // Widths of the size before; zero lets the first size pass. Equal widths are allowed, as a
    // minimum may hold over several sizes.
    float last_ring = 0.0f;
    float last_trace = 0.0f;
    for (int32_t size = 10; size <= 28; ++size) {
        SCOPED_TRACE(size);
        const float s = static_cast<float>(size);
        const DrawList ops = BuildStatusIconFrame(size, true, false);
        ASSERT_EQ(ops.size(), 4u);
        const DrawOp& disc = ops[1];
        const DrawOp& ring = ops[2];
        const DrawOp& trace = ops[3];
        ASSERT_EQ(disc.kind, OpKind::kFillEllipse);
        ASSERT_EQ(ring.kind, OpKind::kStrokeEllipse);
        ASSERT_EQ(trace.kind, OpKind::kPolyline);

        EXPECT_GE(ring.width, kIconMinRingWidth);
        EXPECT_GE(trace.width, kIconMinTraceWidth);
        EXPECT_GE(ring.width, last_ring);
        EXPECT_GE(trace.width, last_trace);
        last_ring = ring.width;
        last_trace = trace.width;

        for (const DrawOp* e : {&disc, &ring}) {
            // A stroke is centred on its outline, so half the pen lies outside the box, while a
            // filled disc adds nothing. At 16 pixels the ring reaches 1.28 - 0.64 = 0.64 from the
            // edge.
            const float pen = e->kind == OpKind::kStrokeEllipse ? e->width / 2.0f : 0.0f;
            EXPECT_GT(e->w, 0.0f);
            EXPECT_FLOAT_EQ(e->w, e->h);
            EXPECT_NEAR(e->x + e->w / 2.0f, s / 2.0f, 1e-4f);
            EXPECT_NEAR(e->y + e->h / 2.0f, s / 2.0f, 1e-4f);
            EXPECT_GE(e->x - pen, 0.0f);
            EXPECT_LE(e->x + e->w + pen, s);
        }
        // Together with the centring and w == h checked above, equal x and w make the two circles
        // coincide.
        EXPECT_FLOAT_EQ(ring.x, disc.x);
        EXPECT_FLOAT_EQ(ring.w, disc.w);

        // At 16 pixels the ring's outer radius is 6.72 + 0.64 = 7.36. The trace's farthest point,
        // (12.8, 5.44), is 5.44 from the centre and its cap adds 0.96, giving 6.4.
        const float outer = ring.w / 2.0f + ring.width / 2.0f;
        const float cap = trace.width / 2.0f;
        ASSERT_GE(trace.points.size(), 4u);
        // An odd count would make points[k + 1] below read past the end.
        ASSERT_EQ(trace.points.size() % 2, 0u);
        // Checking the points is enough for the whole line: a circle is convex, so a segment
        // between two points inside it stays inside.
        for (size_t k = 0; k < trace.points.size(); k += 2) {
            const float x = trace.points[k];
            const float y = trace.points[k + 1];
            EXPECT_GE(x - cap, 0.0f) << k;
            EXPECT_LE(x + cap, s) << k;
            EXPECT_GE(y - cap, 0.0f) << k;
            EXPECT_LE(y + cap, s) << k;
            EXPECT_LE(std::hypot(x - s / 2.0f, y - s / 2.0f) + cap, outer) << k;
        }
    }
}

// The two cases are the colours at either end, good and lost; slow is set along with lost to show
// that it doesn't change the picture.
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
