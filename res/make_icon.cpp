// Writes morvane.ico: the tray's "all good" status icon (disc, ring and pulse
// trace from BuildStatusIconFrame) rasterised at every size Windows asks an
// application icon for. Plain C++ with no libraries, so the same sources give
// the same bytes on every machine:  make_icon OUTPUT.ico
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/tray_model.h"

namespace {

using morvane::DrawList;
using morvane::DrawOp;
using morvane::OpKind;

constexpr int kSub = 8;  // samples per pixel along each axis

struct Pixel {  // premultiplied, 0..1
    double r = 0, g = 0, b = 0, a = 0;
};

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Whether a sample point lies inside the shape of one operation.
bool Inside(const DrawOp& op, double x, double y) {
    switch (op.kind) {
        case OpKind::kClear:
            return true;
        case OpKind::kFillEllipse:
        case OpKind::kStrokeEllipse: {
            const double rx = op.w / 2.0, ry = op.h / 2.0;
            const double nx = (x - (op.x + rx)) / rx, ny = (y - (op.y + ry)) / ry;
            const double d = std::sqrt(nx * nx + ny * ny);
            if (op.kind == OpKind::kFillEllipse) return d <= 1.0;
            return std::fabs(d - 1.0) * (rx + ry) / 2.0 <= op.width / 2.0;
        }
        case OpKind::kPolyline:  // round caps and joins: everything near the line
            for (size_t i = 0; i + 3 < op.points.size(); i += 2) {
                if (SegmentDistance(x, y, op.points[i], op.points[i + 1], op.points[i + 2], op.points[i + 3]) <=
                    op.width / 2.0)
                    return true;
            }
            return false;
        default:
            return false;
    }
}

// Source-over compositing of every operation, with coverage from kSub x kSub samples.
std::vector<Pixel> Rasterise(const DrawList& ops, int size) {
    std::vector<Pixel> image(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (const DrawOp& op : ops) {
        const double a = ((op.colour >> 24) & 0xFF) / 255.0;
        const double r = ((op.colour >> 16) & 0xFF) / 255.0, g = ((op.colour >> 8) & 0xFF) / 255.0,
                     b = (op.colour & 0xFF) / 255.0;
        for (int py = 0; py < size; ++py) {
            for (int px = 0; px < size; ++px) {
                Pixel& p = image[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)];
                if (op.kind == OpKind::kClear) {
                    p = Pixel{r * a, g * a, b * a, a};
                    continue;
                }
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy) {
                    for (int sx = 0; sx < kSub; ++sx) {
                        if (Inside(op, px + (sx + 0.5) / kSub, py + (sy + 0.5) / kSub)) ++hits;
                    }
                }
                const double cover = a * hits / (kSub * kSub);
                p = Pixel{r * cover + p.r * (1 - cover), g * cover + p.g * (1 - cover), b * cover + p.b * (1 - cover),
                          cover + p.a * (1 - cover)};
            }
        }
    }
    return image;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(v < 0 ? 0 : (v > 1 ? 255 : v * 255))); }

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image as a 32-bit DIB: header, BGRA rows bottom-up, then the 1-bit
// mask (set where fully transparent) for programs that ignore the alpha.
std::string DibImage(const std::vector<Pixel>& image, int size) {
    std::string out;
    const uint32_t mask_stride = static_cast<uint32_t>((size + 31) / 32 * 4);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size * 2));  // colour and mask stacked
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(size * size * 4) + mask_stride * static_cast<uint32_t>(size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Pixel& p = image[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
            const double a = p.a;
            out += static_cast<char>(Byte(a > 0 ? p.b / a : 0));
            out += static_cast<char>(Byte(a > 0 ? p.g / a : 0));
            out += static_cast<char>(Byte(a > 0 ? p.r / a : 0));
            out += static_cast<char>(Byte(a));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(mask_stride, '\0');
        for (int x = 0; x < size; ++x) {
            if (Byte(image[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)].a) == 0)
                row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        }
        out += row;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 20, 24, 32, 48, 64, 256};
    const int count = static_cast<int>(sizeof sizes / sizeof sizes[0]);
    std::vector<std::string> images;
    for (const int size : sizes) images.push_back(DibImage(Rasterise(morvane::BuildStatusIconFrame(size, false, false), size), size));

    std::string out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, static_cast<uint32_t>(count));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);  // 0 stands for 256
        out += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        out += '\0';  // no palette
        out += '\0';
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<uint32_t>(images[static_cast<size_t>(i)].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(images[static_cast<size_t>(i)].size());
    }
    for (const std::string& image : images) out += image;

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    return file.good() ? 0 : 1;
}
