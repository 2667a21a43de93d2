#include "VLNotificationCenter.h"

VLNotificationCenter* VLNotificationCenter::defaultCenter()
{
    // Lives until the process ends: model objects may post from destructors of globals during shutdown.
    static auto* center = new VLNotificationCenter;
    return center;
}
