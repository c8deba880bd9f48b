// GDI and GDI+ owners shared by the panel renderer and the tray icon, and the
// playback of a DrawList onto a GDI+ graphics object. Only *_win.cpp files
// include this header.
#pragma once

#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/draw_ops.h"
#include "ui/text_width.h"

namespace morvane {

// A 32-bit top-down DIB section selected into a memory DC compatible with the
// screen; everything is released in reverse order on every path.
struct DibSurface {
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    const uint32_t* pixels = nullptr;  // width x height, top row first, owned by the bitmap

    DibSurface(int32_t width, int32_t height);
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;
    ~DibSurface();
    bool Valid() const { return memory != nullptr && bitmap != nullptr; }
    // Puts the DC's previous bitmap back, for calls that take the bitmap only
    // when it is in no DC (CreateIconIndirect). The DC cannot be drawn on after.
    void Deselect();
};

struct GraphicsOwner {
    Gdiplus::GpGraphics* graphics = nullptr;
    explicit GraphicsOwner(HDC dc);
    GraphicsOwner(const GraphicsOwner&) = delete;
    GraphicsOwner& operator=(const GraphicsOwner&) = delete;
    ~GraphicsOwner();
};

struct FontDeleter {
    void operator()(Gdiplus::GpFont* f) const { Gdiplus::DllExports::GdipDeleteFont(f); }
};
using FontOwner = std::unique_ptr<Gdiplus::GpFont, FontDeleter>;

// A panel font `px` pixels high; `generic` tells whether the generic
// sans-serif family stood in for a missing named one. Null if neither works.
FontOwner MakeFont(FontId id, float px, bool* generic = nullptr);

// The width that GDI+ gives `text` drawn at a point, as the playback draws it;
// nothing when GDI+ reports a failure (its box is then no measurement).
std::optional<float> MeasureTextWidth(Gdiplus::GpGraphics* graphics, Gdiplus::GpFont* font,
                                      const std::u16string& text);
// How many times MeasureTextWidth has asked GDI+ so far, on every thread.
uint64_t TextMeasurements();

// Plays the operations in order. Fonts are created once per call, brushes and
// pens once per colour and width, and all are released before returning.
// Text in a column is measured to cut it with an ellipsis: every time without
// `kept`, and only when it could overflow with it (widths kept between calls).
void PlayDrawList(Gdiplus::GpGraphics* graphics, const DrawList& ops, KeptWidths* kept = nullptr);
// The panel's frame as the window shows it: anti-aliased lines, grid-fitted
// anti-aliased text.
void PlayPanelFrame(Gdiplus::GpGraphics* graphics, const DrawList& ops, KeptWidths* kept);

}  // namespace morvane
