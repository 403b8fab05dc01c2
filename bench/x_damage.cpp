// x_damage.cpp -- paints seen from the X server through the damage extension on the root window.
#include "x_damage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace {

Display* asDisplay(void* d) {
    return static_cast<Display*>(d);
}

}  // namespace

bool DamageWatch::open(std::string& why) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        why = "cannot open the display";
        return false;
    }
    int errorBase = 0;
    if (!XDamageQueryExtension(d, &eventBase_, &errorBase)) {
        XCloseDisplay(d);
        why = "the X server has no damage extension";
        return false;
    }
    display_ = d;
    damage_ = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);
    XSync(d, False);
    return true;
}

DamageWatch::~DamageWatch() {
    if (!display_) return;
    XDamageDestroy(asDisplay(display_), damage_);
    XCloseDisplay(asDisplay(display_));
}

bool DamageWatch::next(Paint& paint, int timeoutMs, bool look) {
    Display* d = asDisplay(display_);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != eventBase_ + XDamageNotify) continue;
            paint.at = Clock::now();
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            paint.serverMs = static_cast<uint32_t>(notify.timestamp);
            paint.x = notify.area.x;
            paint.y = notify.area.y;
            paint.width = notify.area.width;
            paint.height = notify.area.height;
            // Emptied at once, so that the next paint is reported by itself.
            XDamageSubtract(d, damage_, 0, 0);
            paint.black = true;
            if (look && paint.width > 0 && paint.height > 0) {
                XImage* image =
                    XGetImage(d, DefaultRootWindow(d), paint.x, paint.y, static_cast<unsigned>(paint.width),
                              static_cast<unsigned>(paint.height), AllPlanes, ZPixmap);
                if (image) {
                    // The colour bits of each pixel, straight from the image's rows.
                    const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
                    const int bytes = image->bits_per_pixel / 8;
                    for (int y = 0; y < paint.height && paint.black; y++) {
                        const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                                          static_cast<long>(y) * image->bytes_per_line;
                        for (int x = 0; x < paint.width && paint.black; x++) {
                            unsigned long pixel = 0;
                            for (int b = 0; b < bytes; b++)
                                pixel |= static_cast<unsigned long>(row[x * bytes + b]) << (8 * b);
                            if (pixel & colour) paint.black = false;
                        }
                    }
                    XDestroyImage(image);
                }
            }
            XFlush(d);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
        XEventsQueued(d, QueuedAfterReading);
    }
}

void DamageWatch::drain() {
    Paint ignored;
    while (next(ignored, 0, false)) {
    }
}
