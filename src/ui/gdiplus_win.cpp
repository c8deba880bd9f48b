// GDI+ playback of DrawList frames. A font family that is missing falls back to
// the generic sans-serif family at the same size and style; a font that cannot
// be made at all leaves its texts out.
#include "ui/gdiplus_win.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/hud_frame.h"

namespace morvane {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// The pixel pointer is set last, once the memory DC and the bitmap both exist. An early return
// skips it, and the destructor releases whatever was made by then.
DibSurface::DibSurface(int32_t width, int32_t height) {
    screen = GetDC(nullptr);
    memory = CreateCompatibleDC(screen);
    if (memory == nullptr) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return;
    // Selecting hands back the bitmap the DC held before; it is kept because Deselect has to put
    // it back before ours can be deleted.
    previous = SelectObject(memory, bitmap);
    // The pixels belong to the bitmap and end with it. At 32 bits a row needs no padding, so pixel
    // (x, y) is at y * width + x: in a surface 16 wide, (3, 2) is at index 35.
    pixels = static_cast<const uint32_t*>(bits);
}

// Clearing the saved handle makes a second call do nothing, so the destructor can follow an
// explicit call. The bitmap and its pixels live on after it.
void DibSurface::Deselect() {
    if (memory != nullptr && previous != nullptr) SelectObject(memory, previous);
    previous = nullptr;
}

// The order matters: GDI does not delete a bitmap that is still selected into a DC. The memory DC
// was created and so is deleted, while the screen DC was borrowed and is released.
DibSurface::~DibSurface() {
    Deselect();
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    if (screen != nullptr) ReleaseDC(nullptr, screen);
}

// The graphics object draws on the DC without owning it, so the DC has to outlive this object.
GraphicsOwner::GraphicsOwner(HDC dc) {
    if (dc != nullptr) GdipCreateFromHDC(dc, &graphics);
}

GraphicsOwner::~GraphicsOwner() {
    if (graphics != nullptr) GdipDeleteGraphics(graphics);
}

namespace {

// Relaxed order is enough, since the count guards no other data.
std::atomic<uint64_t> measurements{0};

struct BrushDeleter {
    void operator()(GpSolidFill* b) const { GdipDeleteBrush(b); }
};
struct PenDeleter {
    void operator()(GpPen* p) const { GdipDeletePen(p); }
};
struct FamilyDeleter {
    void operator()(GpFontFamily* f) const { GdipDeleteFontFamily(f); }
};

// Brushes, pens and fonts of one playback, each made at first use and shared by later operations
// with the same key. PlayDrawList holds it as a local, so nothing in it outlasts the call.
class Resources {
public:
    GpSolidFill* Brush(Argb colour) {
        auto& slot = brushes_[colour];
        // A brush that could not be made leaves the slot empty, so the next operation in that
        // colour tries again; the caller skips the operation on null.
        if (!slot) {
            GpSolidFill* b = nullptr;
            GdipCreateSolidFill(colour, &b);
            slot.reset(b);
        }
        return slot.get();
    }
    GpPen* Pen(Argb colour, float width, bool round) {
        // Roundness is part of the key because the caps and joins are set on the pen itself: a
        // polyline and a plain line of equal colour and width need two pens.
        auto& slot = pens_[{colour, width, round}];
        if (!slot) {
            GpPen* p = nullptr;
            GdipCreatePen1(colour, width, UnitWorld, &p);
            if (p != nullptr && round) {
                GdipSetPenStartCap(p, LineCapRound);
                GdipSetPenEndCap(p, LineCapRound);
                GdipSetPenLineJoin(p, LineJoinRound);
            }
            slot.reset(p);
        }
        return slot.get();
    }
    struct DrawnFont {
        bool made = false;
        bool generic = false;
        FontOwner font;
    };
    const DrawnFont& Font(FontId id, float px) {
        DrawnFont& slot = fonts_[{id, px}];
        if (!slot.made) {
            // Marked before the attempt, so a font that fails is not tried again for every text of
            // the frame. The returned reference stays good while others are added, as map entries
            // do not move.
            slot.made = true;
            slot.font = MakeFont(id, px, &slot.generic);
        }
        return slot;
    }

private:
    struct PenKey {
        Argb colour;
        float width;
        bool round;
        bool operator<(const PenKey& o) const {
            if (colour != o.colour) return colour < o.colour;
            if (width != o.width) return width < o.width;
            return round < o.round;
        }
    };
    std::map<Argb, std::unique_ptr<GpSolidFill, BrushDeleter>> brushes_;
    std::map<PenKey, std::unique_ptr<GpPen, PenDeleter>> pens_;
    std::map<std::pair<FontId, float>, DrawnFont> fonts_;
};

// Text at its origin, cut to its column with an ellipsis when it is wider. The
// cut is made here rather than by GDI+'s own trimming, which not every GDI+
// implementation draws with an ellipsis.
void PlayText(GpGraphics* graphics, GpFont* font, const FontKey& key, KeptWidths* kept, GpSolidFill* brush,
              const DrawOp& op) {
    auto measure = [&](const std::u16string& s) { return MeasureTextWidth(graphics, font, s); };
    std::u16string shown = op.text;
    // With kept widths the fit can reuse earlier measurements; without them the text is measured
    // anew. A column width of 0 skips both and draws the text whole.
    if (op.clip_w > 0.0f && kept != nullptr)
        shown = FitTextKept(*kept, key, op.text, op.clip_w, measure);
    else if (op.clip_w > 0.0f)
        shown = FitTextMeasured(op.text, op.clip_w, measure);
    // An empty layout rectangle gives GDI+ only a starting point: the text is neither wrapped nor
    // clipped to it.
    const RectF origin(op.x, op.y, 0.0f, 0.0f);
    GdipDrawString(graphics, reinterpret_cast<const WCHAR*>(shown.c_str()), -1, font, &origin, nullptr, brush);
}

}  // namespace

// Sized in pixels, not points: a point's size in pixels comes from the DPI that
// the drawing surface reports, which is the system's and not that of the
// monitor showing the panel, and is 96 for a process that is not DPI-aware.
FontOwner MakeFont(FontId id, float px, bool* generic) {
    const FontSpec font_spec = GetFontSpec(id);
    const INT style = font_spec.bold ? FontStyleBold : FontStyleRegular;
    GpFontFamily* named = nullptr;
    GdipCreateFontFamilyFromName(reinterpret_cast<const WCHAR*>(font_spec.family), nullptr, &named);
    std::unique_ptr<GpFontFamily, FamilyDeleter> owned(named);
    GpFont* font = nullptr;
    if (generic != nullptr) *generic = false;
    // A family can exist and still refuse the font, for instance for lack of the style, so both
    // failures lead to the fallback. The generic flag is set even if that fails too and the result
    // is empty.
    if (named == nullptr || GdipCreateFont(named, px, style, UnitPixel, &font) != Ok) {
        font = nullptr;
        if (generic != nullptr) *generic = true;
        // Fetched anew and released at once, as the named family is: a family
        // kept between frames would outlive GdiplusShutdown.
        GpFontFamily* fallback_family = nullptr;
        GdipGetGenericFontFamilySansSerif(&fallback_family);
        std::unique_ptr<GpFontFamily, FamilyDeleter> fallback(fallback_family);
        if (fallback) GdipCreateFont(fallback.get(), px, style, UnitPixel, &font);
    }
    return FontOwner(font);
}

// Measures with the same default format and unbounded layout that PlayText draws with, so that the
// width matches what is drawn. A failure gives no value, which keeps it apart from a width of 0;
// it is counted all the same.
std::optional<float> MeasureTextWidth(GpGraphics* graphics, GpFont* font, const std::u16string& text) {
    measurements.fetch_add(1, std::memory_order_relaxed);
    const RectF unbounded(0.0f, 0.0f, 0.0f, 0.0f);
    RectF box(0.0f, 0.0f, 0.0f, 0.0f);
    if (GdipMeasureString(graphics, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<INT>(text.size()), font,
                          &unbounded, nullptr, &box, nullptr, nullptr) != Ok)
        return std::nullopt;
    return box.Width;
}

// A running total for the whole process, never reset: the cost of one frame is the difference
// between two readings.
uint64_t TextMeasurements() { return measurements.load(std::memory_order_relaxed); }

// Operations are drawn in list order, later ones over earlier ones. One whose brush, pen or font
// cannot be made is left out and the rest still play.
void PlayDrawList(GpGraphics* graphics, const DrawList& ops, KeptWidths* kept) {
    if (graphics == nullptr) return;
    Resources res;
    for (const DrawOp& op : ops) {
        switch (op.kind) {
            case OpKind::kClear:
                GdipGraphicsClear(graphics, op.colour);
                break;
            case OpKind::kFillRectI:
                // The casts drop the fraction rather than round: 10.9 becomes 10.
                if (auto* b = res.Brush(op.colour))
                    GdipFillRectangleI(graphics, b, static_cast<INT>(op.x), static_cast<INT>(op.y), static_cast<INT>(op.w),
                                       static_cast<INT>(op.h));
                break;
            case OpKind::kFillRect:
                if (auto* b = res.Brush(op.colour)) GdipFillRectangle(graphics, b, op.x, op.y, op.w, op.h);
                break;
            case OpKind::kStrokeRect:
                if (auto* p = res.Pen(op.colour, op.width, false)) GdipDrawRectangle(graphics, p, op.x, op.y, op.w, op.h);
                break;
            case OpKind::kLine:
                if (auto* p = res.Pen(op.colour, op.width, false)) GdipDrawLine(graphics, p, op.x, op.y, op.x2, op.y2);
                break;
            case OpKind::kText: {
                // The size is settled before the lookup, so a text that gives 0 and one that gives
                // the same pixels outright share one font and one key for kept widths.
                const float px = op.font_px > 0.0f ? op.font_px : FontPixels(op.font);
                const auto& font = res.Font(op.font, px);
                GpSolidFill* b = res.Brush(op.colour);
                if (!font.font || b == nullptr) break;
                // The key says whether the fallback family was used, so that widths measured in
                // one family are not taken for the other's.
                PlayText(graphics, font.font.get(), FontKey{op.font, px, font.generic}, kept, b, op);
                break;
            }
            case OpKind::kFillEllipse:
                if (auto* b = res.Brush(op.colour)) GdipFillEllipse(graphics, b, op.x, op.y, op.w, op.h);
                break;
            case OpKind::kStrokeEllipse:
                if (auto* p = res.Pen(op.colour, op.width, false)) GdipDrawEllipse(graphics, p, op.x, op.y, op.w, op.h);
                break;
            case OpKind::kPolyline: {
                GpPen* p = res.Pen(op.colour, op.width, true);
                // Four numbers are two points, the least that makes a line.
                if (p == nullptr || op.points.size() < 4) break;
                std::vector<PointF> points;
                // Takes whole pairs only: five numbers give two points and the last is ignored.
                for (size_t i = 0; i + 1 < op.points.size(); i += 2) points.emplace_back(op.points[i], op.points[i + 1]);
                GdipDrawLines(graphics, p, points.data(), static_cast<INT>(points.size()));
                break;
            }
        }
    }
}

// The modes are set before playback because the text hint affects measured widths as well as
// drawing. They stay set on the graphics object afterwards; PlayDrawList called directly uses
// whatever modes it finds.
void PlayPanelFrame(GpGraphics* graphics, const DrawList& ops, KeptWidths* kept) {
    if (graphics == nullptr) return;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit);
    PlayDrawList(graphics, ops, kept);
}

}  // namespace morvane
