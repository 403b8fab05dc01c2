// canvas.h -- a 640 x 480 picture of palette indices and the drawing operations the pictures are made with.
#pragma once

#include <cstdint>
#include <vector>

#include "palette_file.h"
#include "pcx_writer.h"

// A small, fixed pseudo-random generator, so that every build draws the same pictures.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint32_t next();
    int range(int low, int high);  // uniform in low..high, both included
    bool chance(int percent) { return range(0, 99) < percent; }

  private:
    uint64_t state_;
};

struct Point {
    double x, y;
};

// Ordered-dither threshold in 0..1 for a pixel: a 4 x 4 Bayer matrix.
double ditherThreshold(int x, int y);

class Canvas {
  public:
    Canvas(int width = PictureWidth, int height = PictureHeight, uint8_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    const Pixels& pixels() const { return pixels_; }
    uint8_t at(int x, int y) const;
    void plot(int x, int y, int colour);  // ignores points off the canvas

    void fillRect(int x0, int y0, int x1, int y1, int colour);  // corners included
    void hline(int x0, int x1, int y, int colour);
    void vline(int x, int y0, int y1, int colour);
    void line(double x0, double y0, double x1, double y1, int colour, double width = 1.0);
    void fillPolygon(const std::vector<Point>& points, int colour);
    void fillEllipse(double cx, double cy, double rx, double ry, int colour);
    // Rows y0..y1 blended from ramp step `fromStep` to `toStep`; the boundary between two steps is dithered
    // over `ditherRows` rows (0 gives hard bands).
    void verticalGradient(int y0, int y1, const Ramp& ramp, double fromStep, double toStep, int ditherRows);
    // An ellipse lit from the upper left, each pixel a ramp step; `dither` softens the step edges.
    void shadedEllipse(double cx, double cy, double rx, double ry, const Ramp& ramp, int darkStep,
                       int lightStep, bool dither);
    // Colours a pixel with ramp step `step` + its fraction, dithered.
    void plotDithered(int x, int y, const Ramp& ramp, double step);
    // Replaces every pixel of colour `from` within the rectangle by `to`.
    void recolour(int x0, int y0, int x1, int y1, int from, int to);

  private:
    int width_, height_;
    Pixels pixels_;
};
