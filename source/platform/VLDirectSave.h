#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <variant>

// Direct Save, freedesktop's protocol for dragging a file that does not exist yet into a folder of a file manager on
// X11. The source offers the type `type` and suggests a file name; at the drop the receiver answers with the URI of
// the file it wants, asks for the `type` data, and the source writes the file itself and answers with one letter.
// Here the source can see the folder it writes into, so it never overwrites a file there: a taken name counts up.
//
// This part judges the receiver's URI. Only a local file whose folder exists is written; the file name must be one
// name in that folder (no "/", no "." or "..", no control characters), so that a receiver cannot send the file
// elsewhere.
namespace VLDirectSave {

// The drag type and the name of the window property that carry the exchange.
inline constexpr char type[] = "XdndDirectSave0";

// The source's answers to the receiver's request.
enum class Answer : char
{
    Success = 'S', // the file is written
    Failure = 'F', // not written; the receiver may take the data in another form (and write the file itself)
    Error = 'E',   // not written, and the receiver is not to try another way
};

struct Destination
{
    QString folder;   // absolute, an existing directory
    QString fileName; // one name in it, as the receiver wants it
};

// Where `uri` (the receiver's, percent-encoded, a trailing NUL or line break allowed) says to write, on the computer
// named `hostName`; or the answer that refuses it: Failure for a place this program does not write to (another
// scheme or host, a folder that does not exist), Error for a URI that names no single file in a folder.
std::variant<Destination, Answer> destinationOf(QByteArrayView uri, QStringView hostName);

} // namespace VLDirectSave
