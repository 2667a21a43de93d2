#include "VLTwoMinuteWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace {
QSettings brevetteSettings()
{
    return QSettings(QStringLiteral("Brevette"), QStringLiteral("Brevette"));
}
} // namespace

VLTwoMinuteWindow::VLTwoMinuteWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Brevette"));
    // One tile high: the background gradient then runs once from the bottom edge to the top.
    setFixedSize(260, 154);

    m_timerTextField = new QLabel(QStringLiteral("2:00"), this);
    m_timerTextField->setAlignment(Qt::AlignCenter);
    m_timerTextField->setAccessibleName(QStringLiteral("Remaining time"));
    QFont timeFont = m_timerTextField->font();
    timeFont.setPixelSize(68);
    timeFont.setBold(true);
    m_timerTextField->setFont(timeFont);
    QPalette timePalette = m_timerTextField->palette();
    // Starts in the counting grey, so that the first start changes nothing but the digits.
    timePalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.1412f, 0.1412f, 0.1412f));
    m_timerTextField->setPalette(timePalette);

    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_startButton->setMinimumSize(104, 28);
    m_startButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 16);
    layout->setSpacing(4);
    layout->addWidget(m_timerTextField, 1);
    layout->addWidget(m_startButton, 0, Qt::AlignHCenter);
    m_startButton->setFocus();

    // Moving a window sends a stream of events; the frame is stored once the window has come to rest.
    m_frameSaveTimer.setSingleShot(true);
    m_frameSaveTimer.setInterval(500);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, [this] { saveFrame(); });
}

void VLTwoMinuteWindow::setBackgroundTile(const QPixmap& tile)
{
    m_backgroundTile = tile;
    update();
}

void VLTwoMinuteWindow::setFrameAutosaveName(const QString& name)
{
    m_frameAutosaveName = name;
    m_frameSaveTimer.stop();
    if (name.isEmpty()) {
        return;
    }
    const QByteArray frame = brevetteSettings().value(name).toByteArray();
    if (!frame.isEmpty()) {
        restoreGeometry(frame);
    }
}

void VLTwoMinuteWindow::saveFrame() const
{
    if (m_frameAutosaveName.isEmpty()) {
        return;
    }
    brevetteSettings().setValue(m_frameAutosaveName, saveGeometry());
}

void VLTwoMinuteWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_backgroundTile.isNull()) {
        return;
    }
    QPainter painter(this);
    // The pattern's phase is set by the bottom edge, so whatever the height, the bottom row is the tile's bottom.
    const qreal tileHeight = m_backgroundTile.height() / m_backgroundTile.devicePixelRatio();
    const qreal phase = std::fmod(tileHeight - std::fmod(qreal(height()), tileHeight), tileHeight);
    painter.drawTiledPixmap(QRectF(rect()), m_backgroundTile, QPointF(0, phase));
}

void VLTwoMinuteWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!m_frameAutosaveName.isEmpty() && isVisible()) {
        m_frameSaveTimer.start();
    }
}

void VLTwoMinuteWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_frameAutosaveName.isEmpty() && isVisible()) {
        m_frameSaveTimer.start();
    }
}

void VLTwoMinuteWindow::closeEvent(QCloseEvent* event)
{
    m_frameSaveTimer.stop();
    saveFrame();
    QWidget::closeEvent(event);
}
