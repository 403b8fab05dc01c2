// hall_background.cpp -- background 1: an abandoned chemical works, a steel hall lit by hanging lamps.
#include <cmath>

#include "pictures.h"

Canvas drawHallBackground(const PaletteFile& pal) {
    Canvas c;
    c.verticalGradient(0, 270, pal.ramp("steel"), 4.0, 1.0, 4);
    c.fillRect(0, 400, 639, 405, pal.index("health"));
    return c;
}
