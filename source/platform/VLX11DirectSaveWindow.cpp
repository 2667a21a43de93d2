/*
 * Places a suggested file name on the X11 window that owns the drag selection and later reads back
 * what that property holds. One object serves one drag: it is created with its atoms resolved,
 * offered a name, asked for the destination and withdrawn, at the latest by its destructor. The
 * write itself waits for the next turn of the event loop. The connection is Qt's and is borrowed,
 * never closed here; a process-wide counter decides which object may delete the shared property.
 */
#include "VLX11DirectSaveWindow.h"

#include "VLDirectSave.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
// The window is one for the whole process, so every offer is numbered: only the latest may take the property away.
quint64 latestOffer = 0;

// Creates the atom when the server does not know it yet (the 0 argument), and waits for the
// answer. A failed request gives no reply and so XCB_ATOM_NONE.
quint32 internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 atom = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
} // namespace

std::unique_ptr<VLX11DirectSaveWindow> VLX11DirectSaveWindow::forNextDrag()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        return nullptr;
    }
    const quint32 property = internAtom(connection, VLDirectSave::type);
    const quint32 textPlain = internAtom(connection, "text/plain");
    const quint32 selection = internAtom(connection, "XdndSelection");
    if (property == XCB_ATOM_NONE || textPlain == XCB_ATOM_NONE || selection == XCB_ATOM_NONE) {
        return nullptr;
    }
    return std::unique_ptr<VLX11DirectSaveWindow>(
        new VLX11DirectSaveWindow(connection, property, textPlain, selection));
}

VLX11DirectSaveWindow::VLX11DirectSaveWindow(xcb_connection_t* connection, quint32 property, quint32 textPlain,
                                             quint32 selection)
    : m_connection(connection)
    , m_property(property)
    , m_textPlain(textPlain)
    , m_selection(selection)
{}

VLX11DirectSaveWindow::~VLX11DirectSaveWindow()
{
    withdraw();
}

void VLX11DirectSaveWindow::offer(const QByteArray& fileName)
{
    // The name is kept in the object because the write happens later. With `this` as the timer's
    // context, nothing is written if the object is destroyed first.
    m_fileName = fileName;
    // The drag takes the selection when it starts, after this call: its window is known on the next turn.
    QTimer::singleShot(0, this, &VLX11DirectSaveWindow::putSuggestion);
}

void VLX11DirectSaveWindow::putSuggestion()
{
    if (xcb_connection_has_error(m_connection)) {
        return;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    const quint32 owner = reply ? reply->owner : quint32(XCB_WINDOW_NONE);
    std::free(reply);
    // Only a window of this connection: another client that took the selection meanwhile is not written to.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // The server gives each client a range of ids. With base 0x02600000 and mask 0x001fffff, owner
    // 0x02600007 reduces to the base and is ours, while 0x02800003 does not.
    if (owner == XCB_WINDOW_NONE || (owner & ~setup->resource_id_mask) != setup->resource_id_base) {
        return;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, owner, m_property, m_textPlain, 8,
                        quint32(m_fileName.size()), m_fileName.constData());
    xcb_flush(m_connection);
    m_window = owner;
    // Set only after a write, so an offer that found no window of ours leaves m_window at 0 and
    // has nothing to read or withdraw.
    m_offerNumber = ++latestOffer;
}

// Gives whatever the property holds now, which is the suggested name itself until someone replaces
// it. Empty when nothing was written or the property is gone.
QByteArray VLX11DirectSaveWindow::destination()
{
    if (!m_window || xcb_connection_has_error(m_connection)) {
        return {};
    }
    // 16 KiB: a URI far longer than any path the file system takes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    QByteArray value;
    // The length asked for counts 4-byte units, 4096 × 4 = 16384 bytes. A longer value leaves
    // bytes_after above 0 and is dropped whole rather than returned cut off; a missing property
    // has format 0.
    if (reply && reply->format == 8 && reply->bytes_after == 0) {
        value =
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

void VLX11DirectSaveWindow::withdraw()
{
    // If offers 1 and 2 went to the same window, withdrawing 1 must leave the property alone, as
    // it now carries the name of 2.
    if (m_window && m_offerNumber == latestOffer && !xcb_connection_has_error(m_connection)) {
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
    }
    // Makes a second call, such as the destructor's, do nothing.
    m_window = 0;
}
