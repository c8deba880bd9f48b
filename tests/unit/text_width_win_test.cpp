// Measuring only what could overflow leaves the panel's picture as it was, pixel
// for pixel, and the ASCII width bound holds on the fonts GDI+ really draws
// with, the generic fallback family included.
#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "gdiplus_session_win.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "ui/gdiplus_win.h"
#include "ui/hud_frame.h"
#include "ui/text_width.h"

namespace morvane {
namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

struct Rendered {
    std::vector<uint32_t> pixels;
    uint64_t measurements = 0;
};

Rendered Render(const DrawList& ops, int32_t width, int32_t height, KeptWidths* kept) {
    DibSurface surface(width, height);
    EXPECT_TRUE(surface.Valid());
    if (!surface.Valid()) return {};
    const uint64_t before = TextMeasurements();
    {
        GraphicsOwner g(surface.memory);
        EXPECT_NE(g.graphics, nullptr);
        PlayPanelFrame(g.graphics, ops, kept);
    }
    GdiFlush();  // the DIB's bits are read directly
    Rendered r;
    r.measurements = TextMeasurements() - before;
    r.pixels.assign(surface.pixels, surface.pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    return r;
}

size_t DifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

// A graphics object set up as the panel's, on a small bitmap, for measuring.
struct Measurer {
    DibSurface surface{8, 8};
    GraphicsOwner g{surface.memory};
    Measurer() { PlayPanelFrame(g.graphics, {}, nullptr); }
    float Width(GpFont* font, const std::u16string& s) {
        const std::optional<float> width = MeasureTextWidth(g.graphics, font, s);
        EXPECT_TRUE(width.has_value());
        return width.value_or(0.0f);
    }
};

TargetStatus Row(std::u16string label, int32_t last_ms, float avg_ms) {
    TargetStatus row;
    row.label = std::move(label);
    row.warn_ms = 100;
    row.last_ms = last_ms;
    row.avg_ms = avg_ms;
    row.jitter_ms = 3.0f;
    row.loss = 0.05f;
    for (int32_t i = 0; i < 60; ++i) row.samples.push_back(i % 9 == 0 ? -1 : 20 + (i * 37) % 140);
    return row;
}

TEST(PanelText, SamePictureWithFewerMeasurements) {
    for (int32_t dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const float scale = DpiScale(dpi);
        const int32_t width = PanelWidth(scale);
        const int32_t height = PanelHeight(4, scale);

        // A label that just fits its column and one a character longer, as GDI+
        // measures them in the label font at this scale.
        const DrawList probe = BuildHudFrame(width, height, {Row(u"x", 1, 1)}, false, Language::kZh, scale);
        ASSERT_EQ(probe[3].text, u"x");  // the label
        const float column = probe[3].clip_w;
        Measurer m;
        FontOwner label_font = MakeFont(FontId::kLabel, FontPixels(FontId::kLabel, scale));
        ASSERT_TRUE(label_font);
        const std::u16string source = u"Backbonegatewaywest";
        size_t fits = 0;
        while (fits < source.size() && m.Width(label_font.get(), source.substr(0, fits + 1)) <= column) ++fits;
        ASSERT_GE(fits, 2u);
        ASSERT_LT(fits, source.size());
        const std::u16string just_fits = source.substr(0, fits);
        const std::u16string one_too_long = source.substr(0, fits + 1);

        std::vector<TargetStatus> rows = {Row(u"Office VPN gateway", 12, 14.5f),
                                          Row(u"上海电信骨干网节点", 130, 98.0f), Row(just_fits, -1, -1.0f),
                                          Row(one_too_long, 7, 250.0f)};
        const DrawList frame = BuildHudFrame(width, height, rows, false, Language::kZh, scale);
        size_t texts = 0;
        for (const DrawOp& op : frame) texts += op.kind == OpKind::kText ? 1 : 0;
        ASSERT_EQ(texts, 13u);

        const Rendered plain = Render(frame, width, height, nullptr);
        KeptWidths kept;
        const Rendered first = Render(frame, width, height, &kept);
        const Rendered again = Render(frame, width, height, &kept);
        EXPECT_EQ(DifferentPixels(first.pixels, plain.pixels), 0u);
        EXPECT_EQ(DifferentPixels(again.pixels, plain.pixels), 0u);
        EXPECT_GE(plain.measurements, texts);
        EXPECT_EQ(again.measurements, 0u);

        // The next cycle: new values and statistics (ASCII, bounded), the same labels (kept).
        for (TargetStatus& row : rows) {
            row.last_ms = row.last_ms < 0 ? 3 : row.last_ms * 7 + 1;
            row.avg_ms = row.avg_ms < 0 ? 3.0f : row.avg_ms * 3.0f;
            row.loss = 1.0f;
        }
        const DrawList next = BuildHudFrame(width, height, rows, true, Language::kZh, scale);
        const Rendered next_plain = Render(next, width, height, nullptr);
        const Rendered next_kept = Render(next, width, height, &kept);
        EXPECT_EQ(DifferentPixels(next_kept.pixels, next_plain.pixels), 0u);
        EXPECT_GE(next_plain.measurements, texts);
        EXPECT_EQ(next_kept.measurements, 1u);  // only the other hint line, not ASCII
    }
}

// Both hint lines fit the panel in each language, as GDI+ measures them in the
// hint's font (or its fallback where the bench lacks the family).
TEST(PanelText, TheHintFitsItsLineInEveryLanguage) {
    Measurer m;
    for (const int32_t dpi : {96, 144}) {
        const float scale = DpiScale(dpi);
        FontOwner font = MakeFont(FontId::kHint, FontPixels(FontId::kHint, scale));
        ASSERT_TRUE(font);
        for (const Language language : kLanguages) {
            for (const bool click_through : {false, true}) {
                SCOPED_TRACE(testing::Message() << dpi << " dpi, language " << static_cast<int>(language) << ", "
                                                << click_through);
                const DrawList frame =
                    BuildHudFrame(PanelWidth(scale), PanelHeight(0, scale), {}, click_through, language, scale);
                const DrawOp& hint = frame.back();
                ASSERT_EQ(hint.font, FontId::kHint);
                EXPECT_LE(m.Width(font.get(), hint.text), hint.clip_w);
            }
        }
    }
}

// GDI+'s failure is no width, not a width of 0 that would let any text fit.
TEST(PanelText, AFailedMeasurementGivesNoWidth) {
    Measurer m;
    FontOwner font = MakeFont(FontId::kLabel, FontPixels(FontId::kLabel));
    ASSERT_TRUE(font);
    struct Case {
        const char* name;
        GpGraphics* graphics;
        GpFont* font;
        bool measured;
    } cases[] = {
        {"graphics and font", m.g.graphics, font.get(), true},
        {"no graphics", nullptr, font.get(), false},
        {"no font", m.g.graphics, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<float> width = MeasureTextWidth(c.graphics, c.font, u"Office VPN gateway");
        ASSERT_EQ(width.has_value(), c.measured);
        if (width) {
            EXPECT_GT(*width, 0.0f);
        }
    }
}

// The bound's premise on the fonts themselves: a measurement never exceeds the
// widest single character plus the widest advance per further character. Every
// pair of printable ASCII characters, and longer texts, in each panel font at
// 96 and 144 dpi, in its named family and in the generic one.
TEST(PanelText, AsciiBoundHoldsOnTheRealFonts) {
    const std::u16string texts[] = {
        u"   0 ms", u"9999 ms", u"TIMEOUT", u"avg:123ms jit:45ms loss:100%", u"avg:- jit:- loss:100%",
        u"Office VPN gateway", u"WWWWWWWWWWWWWWWWWWWW", u"@@@@@@@@@@@@@@@@@@@@", u"AVAVAVAV To Ta LT Wa Yo",
        u"fi fl ff ffi ffl", u"iiiiiiiiiiiiiiiiiiii", u"  leading and trailing  ",
        u"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./",
    };
    Measurer m;
    for (FontId id : {FontId::kLabel, FontId::kValue, FontId::kStats, FontId::kHint}) {
        for (float scale : {1.0f, 1.5f}) {
            for (bool generic : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "font " << static_cast<int>(id) << " scale " << scale
                                                  << (generic ? " generic" : " named"));
                const FontSpec font_spec = GetFontSpec(id);
                const float px = FontPixels(id, scale);
                GpFontFamily* family = nullptr;
                if (generic)
                    GdipGetGenericFontFamilySansSerif(&family);
                else
                    GdipCreateFontFamilyFromName(reinterpret_cast<const WCHAR*>(font_spec.family), nullptr, &family);
                ASSERT_NE(family, nullptr);
                GpFont* raw = nullptr;
                GdipCreateFont(family, px, font_spec.bold ? FontStyleBold : FontStyleRegular, UnitPixel, &raw);
                GdipDeleteFontFamily(family);
                FontOwner font(raw);
                ASSERT_TRUE(font);
                auto measure = [&](const std::u16string& s) { return m.Width(font.get(), s); };

                const AsciiMetrics metrics = MeasureAsciiMetrics(measure);
                ASSERT_TRUE(metrics.usable);
                int over = 0;
                for (char16_t a = u' '; a <= u'~'; ++a) {
                    for (char16_t b = u' '; b <= u'~'; ++b) {
                        const std::u16string pair{a, b};
                        if (measure(pair) > *AsciiWidthBound(pair, metrics)) ++over;
                    }
                }
                EXPECT_EQ(over, 0);
                for (const std::u16string& t : texts) {
                    SCOPED_TRACE(std::string(t.begin(), t.end()));
                    EXPECT_LE(measure(t), *AsciiWidthBound(t, metrics));
                }
            }
        }
    }
}

}  // namespace
}  // namespace morvane
