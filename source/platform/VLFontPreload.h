#pragma once

#include <thread>

// Looks the application's font up on a thread of its own: the toolkit's font database (every installed font, asked
// of fontconfig once per process) and the face of the font the widgets use. Made at the start, right after the
// application object, it takes that work off the way to the first window, whose first measured text would otherwise
// wait for it; what it finds is shared with every thread. The thread is joined when the object goes.
class VLFontPreload
{
public:
    VLFontPreload();
    ~VLFontPreload();
    VLFontPreload(const VLFontPreload&) = delete;
    VLFontPreload& operator=(const VLFontPreload&) = delete;

private:
    std::thread m_thread;
};
