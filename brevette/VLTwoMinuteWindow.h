#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

// Brevette's only window: the large time display with the one button under it, on a background tile painted as a
// repeating pattern. The window can keep its frame in Brevette's settings under an autosave name.
class VLTwoMinuteWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VLTwoMinuteWindow(QWidget* parent = nullptr);

    QLabel* timerTextField() const { return m_timerTextField; }
    QPushButton* startButton() const { return m_startButton; }

    // Paints `tile` repeated over the whole window, its rows counted from the window's bottom edge.
    void setBackgroundTile(const QPixmap& tile);
    QPixmap backgroundTile() const { return m_backgroundTile; }

    // Restores the frame stored under `name`, if there is one, and from now on stores the frame there whenever the
    // window is moved or resized and when it closes. An empty name stops storing.
    void setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return m_frameAutosaveName; }
    // Stores the frame under the autosave name now.
    void saveFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_timerTextField = nullptr;
    QPushButton* m_startButton = nullptr;
    QPixmap m_backgroundTile;
    QString m_frameAutosaveName;
    QTimer m_frameSaveTimer;
};
