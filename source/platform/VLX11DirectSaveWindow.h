#pragma once

#include "VLDirectSaveWindow.h"

#include <QObject>

#include <memory>

struct xcb_connection_t;

// Direct Save on X11 through Qt's own connection to the X server. Qt's drags name one hidden window of this process
// as their source and make it the owner of the drag selection when the drag starts; the suggestion goes onto that
// window once the drag is under way (the next turn of the event loop, inside the drag's own loop), and only when the
// selection's owner is a window of this connection. Receivers ask for the `XdndDirectSave0` data through Qt's
// handling of the drag selection, which hands the request to the drag's data.
class VLX11DirectSaveWindow : public QObject, public VLDirectSaveWindow
{
public:
    // One for the next drag when the application runs on X11; nothing on any other platform.
    static std::unique_ptr<VLX11DirectSaveWindow> forNextDrag();
    ~VLX11DirectSaveWindow() override;

    void offer(const QByteArray& fileName) override;
    QByteArray destination() override;
    void withdraw() override;

private:
    VLX11DirectSaveWindow(xcb_connection_t* connection, quint32 property, quint32 textPlain, quint32 selection);
    void putSuggestion();

    xcb_connection_t* m_connection;
    quint32 m_property;
    quint32 m_textPlain;
    quint32 m_selection;
    QByteArray m_fileName;
    quint32 m_window = 0;      // where the suggestion went; 0 until then and after it is withdrawn
    quint64 m_offerNumber = 0; // of this offer among the process's
};
