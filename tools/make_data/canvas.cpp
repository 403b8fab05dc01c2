// canvas.cpp -- scanline drawing on a palette-index picture.
#include "canvas.h"

#include <algorithm>
#include <cmath>

uint32_t Rng::next() {
    // splitmix64: tiny, and the same on every compiler, unlike the standard distributions
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

int Rng::range(int low, int high) {
    return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1));
}

double ditherThreshold(int x, int y) {
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (Bayer[y & 3][x & 3] + 0.5) / 16.0;
}

Canvas::Canvas(int width, int height, uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

uint8_t Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(colour);
}

void Canvas::fillRect(int x0, int y0, int x1, int y1, int colour) {
    for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
        hline(x0, x1, y, colour);
}

void Canvas::hline(int x0, int x1, int y, int colour) {
    if (y < 0 || y >= height_) return;
    for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x)
        pixels_[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(colour);
}

void Canvas::line(double x0, double y0, double x1, double y1, int colour, double width) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    const double r = width / 2.0;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        if (width <= 1.0) {
            plot(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), colour);
        } else {
            fillEllipse(x, y, r, r, colour);
        }
    }
}

void Canvas::fillPolygon(const std::vector<Point>& points, int colour) {
    if (points.size() < 3) return;
    double top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    for (int y = std::max(0, static_cast<int>(std::floor(top)));
         y <= std::min(height_ - 1, static_cast<int>(bottom)); ++y) {
        const double sy = y + 0.5;
        std::vector<double> crossings;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            if ((a.y <= sy) != (b.y <= sy)) crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            hline(static_cast<int>(std::ceil(crossings[i] - 0.5)),
                  static_cast<int>(std::floor(crossings[i + 1] - 0.5)), y, colour);
    }
}

void Canvas::fillEllipse(double cx, double cy, double rx, double ry, int colour) {
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1.0) continue;
        const double half = rx * std::sqrt(1.0 - dy * dy);
        hline(static_cast<int>(std::ceil(cx - half - 0.5)), static_cast<int>(std::floor(cx + half - 0.5)), y,
              colour);
    }
}

void Canvas::plotDithered(int x, int y, const Ramp& ramp, double step) {
    const double base = std::floor(step);
    const int pick = static_cast<int>(base) + (step - base > ditherThreshold(x, y) ? 1 : 0);
    plot(x, y, ramp.at(pick));
}

void Canvas::verticalGradient(int y0, int y1, const Ramp& ramp, double fromStep, double toStep,
                              int ditherRows) {
    for (int y = y0; y <= y1; ++y) {
        const double t = y1 == y0 ? 0.0 : static_cast<double>(y - y0) / (y1 - y0);
        const double step = fromStep + (toStep - fromStep) * t;
        // Within each band only the rows next to the boundary are dithered, so that most rows stay flat.
        const double rowsPerStep =
            std::abs(toStep - fromStep) < 1e-9 ? 1e9 : (y1 - y0) / std::abs(toStep - fromStep);
        const double base = std::floor(step);
        const double frac = step - base;
        double mix = frac;
        if (ditherRows <= 0 || rowsPerStep <= ditherRows) {
            mix = ditherRows <= 0 ? (frac < 0.5 ? 0.0 : 1.0) : frac;
        } else {
            const double edge = ditherRows / rowsPerStep;  // share of a band that is dithered
            mix = std::clamp((frac - (1.0 - edge)) / edge, 0.0, 1.0);
        }
        for (int x = 0; x < width_; ++x) {
            const int pick = static_cast<int>(base) + (mix > ditherThreshold(x, y) ? 1 : 0);
            plot(x, y, ramp.at(pick));
        }
    }
}

void Canvas::shadedEllipse(double cx, double cy, double rx, double ry, const Ramp& ramp, int darkStep,
                           int lightStep, bool dither) {
    const double lx = -0.45, ly = -0.55, lz = 0.70;  // light from the upper left, in front
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
            const double d = nx * nx + ny * ny;
            if (d > 1.0) continue;
            const double nz = std::sqrt(1.0 - d);
            const double light = std::clamp(nx * lx + ny * ly + nz * lz, 0.0, 1.0);
            const double step = darkStep + (lightStep - darkStep) * light;
            if (dither) {
                plotDithered(x, y, ramp, step);
            } else {
                plot(x, y, ramp.at(static_cast<int>(std::lround(step))));
            }
        }
    }
}

void Canvas::recolour(int x0, int y0, int x1, int y1, int from, int to) {
    for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x)
            if (at(x, y) == from) plot(x, y, to);
}

void Canvas::vline(int x, int y0, int y1, int colour) {
    for (int y = y0; y <= y1; ++y)
        plot(x, y, colour);
}
