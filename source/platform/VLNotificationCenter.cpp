#include "VLNotificationCenter.h"

VLNotificationCenter* VLNotificationCenter::defaultCenter()
{
    // Lives until the process ends: model objects may post from destructors of globals during shutdown.
    static auto* center = new VLNotificationCenter;
    return center;
}

// Compiled here rather than with the other classes' meta-objects, so that a program that needs only this class
// (tarnwick-report) does not link them all, and the libraries they need.
#include "moc_VLNotificationCenter.cpp"
