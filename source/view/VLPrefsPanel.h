#pragma once

#include <QMainWindow>
#include <QString>

class QActionGroup;
class QStackedWidget;
class QToolBar;

// The preferences window's frame: its pages shown as a toolbar over a stack, one toolbar item per page in page
// order (the item's text and tool tip are the page's label, its icon the artwork named like the page's identifier;
// a click selects the page). The title is the window's own title, " : " and the selected page's label. The selected
// page is remembered under "NAME.prefspanel.recentpage" and the toolbar's state under "NAME.prefspanel.toolbar",
// where NAME is the save name (by default the application's reverse-domain identifier); `restoreRecentPage` selects
// the remembered page, or the first one when the remembered index is not a page.
class VLPrefsPanel : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString kDefaultSaveName = QStringLiteral("app.tarnwick.Tarnwick");

    explicit VLPrefsPanel(const QString& title, const QString& saveName = QString(), QWidget* parent = nullptr);

    void addPage(const QString& identifier, const QString& label, QWidget* page);
    int pageCount() const;
    int currentPage() const;
    QString pageLabel(int index) const;
    // Selects the page and remembers it; an index out of range selects nothing.
    void selectPage(int index);
    void restoreRecentPage();

    QString saveName() const { return m_saveName; }
    QToolBar* pagesToolBar() const { return m_toolBar; }
    QStackedWidget* pages() const { return m_stack; }

Q_SIGNALS:
    void pageSelected(int index);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void updateTitle();

    QString m_title;
    QString m_saveName;
    QToolBar* m_toolBar;
    QStackedWidget* m_stack;
    QActionGroup* m_actions;
    QStringList m_labels;
};
