#pragma once

#include <QWidget>

// The bottom bar's ground between and beside its buttons: the "Spacer" artwork stretched over the whole view.
class VLBottomButtonFillerView : public QWidget
{
    Q_OBJECT

public:
    explicit VLBottomButtonFillerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
