// intro_picture.cpp -- the title picture: the name over the freaks, who rise over a burning horizon.
#include <cmath>

#include "pictures.h"

Canvas drawIntroPicture(const PaletteFile& pal) {
    Canvas c;
    c.verticalGradient(0, 330, pal.ramp("sky"), 0.0, 23.0, 4);
    return c;
}
