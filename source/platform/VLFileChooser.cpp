/*
 * Passes a request for a file to the toolkit's dialog, unless an answer was left beforehand.
 */
#include "VLFileChooser.h"

#include <QFileDialog>
#include <QStandardPaths>

#include <optional>

namespace {
// Optional, because an empty path is an answer too (cancelled) and must differ from none set.
std::optional<QString> g_next;
int g_requests = 0;
} // namespace

QString VLFileChooser::getOpenFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    ++g_requests;
    if (g_next) {
        const QString answer = *g_next;
        // Each answer serves one request.
        g_next.reset();
        return answer;
    }
    return QFileDialog::getOpenFileName(parent, caption,
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
}

void VLFileChooser::setNextFileName(const QString& path)
{
    g_next = path;
}

int VLFileChooser::requestCount()
{
    return g_requests;
}
