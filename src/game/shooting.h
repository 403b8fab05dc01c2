// shooting.h -- the shot: an instant ray along the gun that hits, bleeds and knocks back freaks.
#pragma once

void fireShot();
