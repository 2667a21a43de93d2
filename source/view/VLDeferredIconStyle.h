#pragma once

#include <QProxyStyle>

// The platform's style, except that a standard icon is only made when something first draws it or asks for its
// sizes. The style's own icons are image files whose format is found by loading every image plugin there is; a menu
// bar asks for one as it is made (the button for menus that do not fit), which would put that loading before the
// main window is on the screen, for an icon that seldom shows.
class VLDeferredIconStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit VLDeferredIconStyle(QStyle* style = nullptr);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
