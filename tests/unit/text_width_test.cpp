// The ASCII width bound, the widths kept between frames, and FitTextKept: the
// same text as FitText, with fewer measurements.
#include "ui/text_width.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/hud_frame.h"

namespace morvane {
namespace {

// A proportional font as GDI+ measures one: 4 px of padding plus each
// character's advance ('W' 11, 'i' and blank 3, others 7, the ellipsis 9).
float Advance(char16_t u) {
    if (u == u'W') return 11.0f;
    if (u == u'i' || u == u' ') return 3.0f;
    if (u == u'…') return 9.0f;
    return 7.0f;
}
float Padded(const std::u16string& s) {
    float w = 4.0f;
    for (char16_t u : s) w += Advance(u);
    return w;
}

// Counts the calls and otherwise measures as Padded.
struct CountingMeasure {
    int calls = 0;
    WidthFn Fn() {
        return [this](const std::u16string& s) {
            ++calls;
            return Padded(s);
        };
    }
};

TEST(AsciiMetrics, WidestSingleCharacterAndWidestAdvance) {
    CountingMeasure m;
    const AsciiMetrics metrics = MeasureAsciiMetrics(m.Fn());
    EXPECT_TRUE(metrics.usable);
    EXPECT_FLOAT_EQ(metrics.first, 15.0f);  // 'W' alone: 4 + 11
    EXPECT_FLOAT_EQ(metrics.advance, 11.0f);
    EXPECT_EQ(m.calls, 190);
}

TEST(AsciiMetrics, AFailedMeasurementBoundsNothing) {
    struct Case {
        const char* name;
        WidthFn measure;
        bool usable;
    } cases[] = {
        {"every measurement failed", [](const std::u16string&) { return 0.0f; }, false},
        {"one letter failed", [](const std::u16string& s) { return s[0] == u'q' ? 0.0f : Padded(s); }, false},
        {"one measurement gave no width",
         [](const std::u16string& s) -> std::optional<float> {
             if (s == u"qq") return std::nullopt;
             return Padded(s);
         },
         false},
        {"a blank alone measures 0 (trailing blanks unmeasured)",
         [](const std::u16string& s) { return s[0] == u' ' ? 0.0f : Padded(s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AsciiMetrics metrics = MeasureAsciiMetrics(c.measure);
        EXPECT_EQ(metrics.usable, c.usable);
        EXPECT_EQ(AsciiWidthBound(u"ab", metrics).has_value(), c.usable);
    }
}

TEST(AsciiWidthBound, FirstCharacterWholeThenTheWidestAdvance) {
    const AsciiMetrics metrics{15.0f, 11.0f, true};
    struct Case {
        std::u16string text;
        std::optional<float> bound;
    } cases[] = {
        {u"W", 15.0f},
        {u"iiii", 15.0f + 3 * 11.0f},
        {u" 12 ms", 15.0f + 5 * 11.0f},
        {u"~!", 26.0f},
        {u"", std::nullopt},
        {u"Gateway\u00e9", std::nullopt},  // not ASCII
        {u"网关", std::nullopt},
        {u"tab\there", std::nullopt},  // control characters: GDI+ may draw them wider
        {u"del\u007f", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const std::optional<float> bound = AsciiWidthBound(c.text, metrics);
        ASSERT_EQ(bound.has_value(), c.bound.has_value());
        if (!bound) continue;
        // Never below the figure, and above it by rounding slack only.
        EXPECT_GE(*bound, *c.bound);
        EXPECT_LT(*bound, *c.bound + 0.05f);
    }
}

// Whatever printable ASCII text, the bound is never below the measurement.
TEST(AsciiWidthBound, NeverBelowTheMeasurement) {
    const AsciiMetrics metrics = MeasureAsciiMetrics(Padded);
    const std::u16string texts[] = {u"WWWWWWWW", u"W", u"avg:123ms jit:45ms loss:100%", u"TIMEOUT", u"   0 ms",
                                    u"iW iW iW", u"~"};
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(std::string(t.begin(), t.end()));
        EXPECT_GE(*AsciiWidthBound(t, metrics), Padded(t));
    }
}

TEST(KeptWidth, MeasuresEachTextOnceAndTellsFontsApart) {
    KeptWidths kept;
    CountingMeasure m;
    const FontKey label{FontId::kLabel, 12.0f, false};
    const FontKey label_144{FontId::kLabel, 18.0f, false};
    const FontKey label_generic{FontId::kLabel, 12.0f, true};
    const FontKey value{FontId::kValue, 12.0f, false};
    for (int frame = 0; frame < 3; ++frame) {
        for (const FontKey& font : {label, label_144, label_generic, value}) {
            EXPECT_EQ(KeptWidth(kept, font, u"网关", m.Fn()), Padded(u"网关"));
        }
    }
    EXPECT_EQ(m.calls, 4);
}

// Texts drawn in every frame stay however many others come and go; the held
// widths never exceed two generations.
TEST(KeptWidth, BoundedAndKeepsWhatEveryFrameDraws) {
    KeptWidths kept;
    CountingMeasure m;
    const FontKey font{FontId::kStats, 10.0f, false};
    const std::u16string steady[] = {u"网关", u"电信骨干", u"拖动 | 右键托盘菜单 | Esc 退出"};
    for (int frame = 0; frame < 5000; ++frame) {
        for (const std::u16string& s : steady) KeptWidth(kept, font, s, m.Fn());
        // A text of its own in every frame, never seen again.
        const std::string number = std::to_string(frame);
        KeptWidth(kept, font, u"统计 " + std::u16string(number.begin(), number.end()), m.Fn());
        ASSERT_LE(kept.recent.size() + kept.older.size(), 2 * KeptWidths::kGeneration);
    }
    EXPECT_EQ(m.calls, 3 + 5000);
}

// FitTextKept gives exactly what FitText gives, with fewer measurements: none
// for ASCII text whose bound fits, none at all once every text was met.
TEST(FitTextKept, SameTextAsFitTextWithFewerMeasurements) {
    struct Case {
        const char* name;
        std::u16string text;
        float max_width;
        int first_frame;  // measurements after the font's metrics
    } cases[] = {
        {"short ASCII, bound fits", u"T10", 40, 0},
        {"bound exactly at the column", u"abc", 15 + 2 * 11 + 0.01f, 0},
        {"bound just past the column, text fits", u"abc", 15 + 2 * 11, 1},
        {"ASCII that fits, not by the bound", u"Gateway", 53, 1},
        {"ASCII just too long", u"Gateway", 52, 5},
        {"non-ASCII that fits", u"网关", 30, 1},
        {"non-ASCII too long", u"上海电信骨干网节点", 40, 5},
        {"empty", u"", 10, 0},
    };
    const FontKey font{FontId::kLabel, 12.0f, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptWidths kept;
        CountingMeasure m;
        KeptWidth(kept, FontKey{}, u"warm-up", m.Fn());  // a kept width of another font
        kept.ascii[font] = MeasureAsciiMetrics(Padded);
        m.calls = 0;
        const std::u16string expected = FitText(c.text, c.max_width, Padded);
        EXPECT_EQ(FitTextKept(kept, font, c.text, c.max_width, m.Fn()), expected);
        EXPECT_EQ(m.calls, c.first_frame);
        m.calls = 0;
        EXPECT_EQ(FitTextKept(kept, font, c.text, c.max_width, m.Fn()), expected);
        EXPECT_EQ(m.calls, 0);
    }
}

// A measurement that fails once (GDI+ gave no width) is not kept: that frame
// the text counts as too wide, and the next frame measures it again and draws
// it as FitText would. Each frame draws a label and a value in one font, as a
// panel row does; the failing call is one of the font's metrics, the whole
// label, the ellipsis or a cut beginning.
TEST(FitTextKept, AFailedMeasurementIsMadeAgainNextFrame) {
    struct Case {
        const char* name;
        std::u16string label;
        float max_width;
        int failing_call;  // counted from 1 in the first frame
    } cases[] = {
        {"the first metric of the font", u"Gateway", 52, 1},
        {"the last metric of the font", u"Gateway", 52, 190},
        {"the long ASCII label", u"Gateway", 52, 191},
        {"the long non-ASCII label", u"上海电信骨干网节点", 40, 1},
        {"the ellipsis", u"上海电信骨干网节点", 40, 2},
        {"a cut beginning", u"上海电信骨干网节点", 40, 3},
        {"a non-ASCII label that fits", u"网关", 30, 1},
        {"a metric after a label that fits", u"网关", 30, 2},
    };
    const FontKey font{FontId::kLabel, 12.0f, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptWidths kept;
        int calls = 0;
        const WidthFn fails_once = [&](const std::u16string& s) -> std::optional<float> {
            if (++calls == c.failing_call) return std::nullopt;
            return Padded(s);
        };
        // The value differs in every frame ("T11", "T12", ...), as a sample does.
        auto frame = [&](int n) {
            const std::u16string label = FitTextKept(kept, font, c.label, c.max_width, fails_once);
            const std::u16string value = u"T1" + std::u16string(1, static_cast<char16_t>(u'0' + n));
            EXPECT_EQ(FitTextKept(kept, font, value, 40, fails_once), value);
            return label;
        };
        const std::u16string first = frame(1);
        ASSERT_GE(calls, c.failing_call);
        EXPECT_LE(Padded(first), c.max_width) << "drawn past its column on a failed measurement";
        EXPECT_EQ(frame(2), FitText(c.label, c.max_width, Padded));
        // All is kept now: the label is not measured, nor a new value.
        const int before = calls;
        EXPECT_EQ(frame(3), FitText(c.label, c.max_width, Padded));
        EXPECT_EQ(calls, before);
    }
}

TEST(FitTextKept, MeasuresAFontsMetricsOnceAndOnlyForAsciiText) {
    KeptWidths kept;
    CountingMeasure m;
    const FontKey hint{FontId::kHint, 10.0f, false};
    const FontKey value{FontId::kValue, 12.0f, false};
    FitTextKept(kept, hint, u"拖动 | 右键托盘菜单", 300, m.Fn());
    EXPECT_EQ(m.calls, 1);
    EXPECT_TRUE(kept.ascii.empty());
    for (int ms = 0; ms < 100; ++ms) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%4d ms", ms);
        FitTextKept(kept, value, std::u16string(buf, buf + std::char_traits<char>::length(buf)), 100, m.Fn());
    }
    EXPECT_EQ(m.calls, 1 + 190);
    EXPECT_EQ(kept.ascii.size(), 1u);
}

}  // namespace
}  // namespace morvane
