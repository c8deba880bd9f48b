// GDI and GDI+ owners shared by the panel renderer and the tray icon, and the
// playback of a DrawList onto a GDI+ graphics object. Only *_win.cpp files
// include this header.
#pragma once

#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include "ui/draw_ops.h"

namespace morvane {

// A 32-bit top-down DIB section selected into a memory DC compatible with the
// screen; everything is released in reverse order on every path.
struct DibSurface {
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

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

// Plays the operations in order. Fonts are created once per call, brushes and
// pens once per colour and width, and all are released before returning.
void PlayDrawList(Gdiplus::GpGraphics* graphics, const DrawList& ops);

}  // namespace morvane
