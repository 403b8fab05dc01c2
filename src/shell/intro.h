// intro.h -- the intro picture, faded in, held for three seconds or until Esc, faded out.
#pragma once

void playIntro();
