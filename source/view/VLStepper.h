#pragma once

#include <QTimer>
#include <QWidget>

// A small up/down stepper: a press on the upper half steps +1, on the lower half -1; holding the button repeats.
// Each step sets the value and emits `stepped`; the receiver reads the value and sets it back to 0, so the value
// never reaches its bounds.
class VLStepper : public QWidget
{
    Q_OBJECT

public:
    explicit VLStepper(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setRange(int minimum, int maximum);

    QRect upRect() const;
    QRect downRect() const;

Q_SIGNALS:
    void stepped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();

    int m_value = 0;
    int m_minimum = -100;
    int m_maximum = 100;
    int m_direction = 0;
    QTimer m_repeat;
};
