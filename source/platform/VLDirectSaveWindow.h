#pragma once

#include <QByteArray>

// Where a drag's Direct Save exchange (see VLDirectSave) takes place: a property of the window that the drag names
// to its receivers. The source puts the suggested file name there, the receiver replaces it with the URI of the file
// it wants, and the source takes it away once it has answered.
class VLDirectSaveWindow
{
public:
    virtual ~VLDirectSaveWindow() = default;

    // Suggests `fileName` (UTF-8, no folder) to the receivers of the drag that is starting.
    virtual void offer(const QByteArray& fileName) = 0;
    // What is there now: the receiver's URI once it has asked; empty when nothing is.
    virtual QByteArray destination() = 0;
    // The exchange is over: the property goes, unless a later drag has put its own there since.
    virtual void withdraw() = 0;
};
