#include "VLFontPreload.h"

#include <QFontMetrics>
#include <QGuiApplication>

VLFontPreload::VLFontPreload()
    // A font's metrics load its engine, which fills the database first; the toolkit guards both for any thread.
    : m_thread([] { QFontMetrics(QGuiApplication::font()).height(); })
{}

VLFontPreload::~VLFontPreload()
{
    m_thread.join();
}
