#pragma once

#include <QByteArray>

// A hostile archive that the writer never makes: a root group with one job whose `tasks` tasks all name, by
// back-reference, one description of `textBytes` ASCII characters. The file is small (the text once, about 25 bytes a
// task) while the tree it stands for holds `tasks` × `textBytes` characters of text. Depends on Qt Core only, so
// that the benchmarks build it too.
namespace VLSharedTextArchive {
QByteArray make(int textBytes, int tasks);
}
