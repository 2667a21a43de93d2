/*
 * Runs a window of pages chosen by toolbar buttons and remembers, under its save name, the toolbar
 * state and the last page. A page's number is its place in the stack, the label list and the
 * action group alike, which holds because `addPage` appends to all three. The owner adds the pages
 * first and then calls `restoreRecentPage`; clicks and restoring both go through `selectPage`.
 */
#include "VLPrefsPanel.h"

#include "VLCloseKeys.h"
#include "VLImages.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>

VLPrefsPanel::VLPrefsPanel(const QString& title, const QString& saveName, QWidget* parent)
    : QMainWindow(parent)
    , m_title(title)
    , m_saveName(saveName.isEmpty() ? kDefaultSaveName : saveName)
    , m_toolBar(new QToolBar(tr("Pages"), this))
    , m_stack(new QStackedWidget(this))
    , m_actions(new QActionGroup(this))
{
    // The saved window state finds the toolbar by this name; with another name, states stored
    // earlier would no longer apply to it.
    m_toolBar->setObjectName(QStringLiteral("prefsPanelToolbar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    setCentralWidget(m_stack);
    m_actions->setExclusive(true);
    setWindowTitle(m_title);

    const QByteArray state = VLUserDefaults::standardUserDefaults()
                                 ->objectForKey(VLSettingsKeys::prefsPanelToolbar(m_saveName))
                                 .toByteArray();
    // Restoring works only on toolbars already named and added, hence its place after both.
    if (!state.isEmpty()) {
        restoreState(state);
    }
    VLCloseKeys::install(this);
}

void VLPrefsPanel::addPage(const QString& identifier, const QString& label, QWidget* page)
{
    const int index = m_stack->addWidget(page);
    m_labels.append(label);
    QAction* action = m_toolBar->addAction(QIcon(VLImages::pixmap(identifier, devicePixelRatioF())), label);
    action->setObjectName(identifier);
    action->setToolTip(label);
    action->setCheckable(true);
    m_actions->addAction(action);
    connect(action, &QAction::triggered, this, [this, index] { selectPage(index); });
    // The stack shows its first page by itself, so only the button and title have to follow. Going
    // through `selectPage` would overwrite the remembered page with 0 before it is restored.
    if (index == 0) {
        action->setChecked(true);
        updateTitle();
    }
}

int VLPrefsPanel::pageCount() const
{
    return m_stack->count();
}

int VLPrefsPanel::currentPage() const
{
    return m_stack->currentIndex();
}

QString VLPrefsPanel::pageLabel(int index) const
{
    // Gives an empty text for a number out of range.
    return m_labels.value(index);
}

void VLPrefsPanel::selectPage(int index)
{
    if (index < 0 || index >= m_stack->count()) {
        return;
    }
    m_stack->setCurrentIndex(index);
    // Needed when the call comes from code and not from a click. It does not emit `triggered`, so
    // `selectPage` is not entered again.
    m_actions->actions().at(index)->setChecked(true);
    updateTitle();
    VLUserDefaults::standardUserDefaults()->setObject(index, VLSettingsKeys::prefsPanelRecentPage(m_saveName));
    Q_EMIT pageSelected(index);
}

void VLPrefsPanel::restoreRecentPage()
{
    const qint64 stored =
        VLUserDefaults::standardUserDefaults()->integerForKey(VLSettingsKeys::prefsPanelRecentPage(m_saveName));
    // A page that is no longer there (a damaged setting, an older version with more pages) opens the first one.
    selectPage(stored >= 0 && stored < m_stack->count() ? int(stored) : 0);
}

void VLPrefsPanel::updateTitle()
{
    const QString label = m_labels.value(m_stack->currentIndex());
    // The title "Options" with the page "Mail" gives "Options : Mail".
    setWindowTitle(label.isEmpty() ? m_title : m_title + QStringLiteral(" : ") + label);
}

void VLPrefsPanel::hideEvent(QHideEvent* event)
{
    // Closing the window hides it too, so this one place saves the state in both cases.
    VLUserDefaults::standardUserDefaults()->setObject(saveState(), VLSettingsKeys::prefsPanelToolbar(m_saveName));
    QMainWindow::hideEvent(event);
}
