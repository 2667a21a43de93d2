/*
 * Paints the artwork over the widget's whole rectangle on each paint, requested at the current
 * device pixel ratio.
 */
#include "VLBottomButtonFillerView.h"

#include "VLImages.h"

#include <QPainter>

VLBottomButtonFillerView::VLBottomButtonFillerView(QWidget* parent)
    : QWidget(parent)
{}

void VLBottomButtonFillerView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), VLImages::named(QStringLiteral("Spacer"), devicePixelRatioF()));
}
