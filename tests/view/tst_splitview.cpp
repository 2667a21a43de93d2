/*
 * Drives the split view and the bottom bar beneath it with synthesized mouse events and resizes,
 * then compares pane widths, child positions and rendered pixels. Tests that need both widgets
 * build a Window, which stacks them without gaps and sets the left pane's width. resizeRule places
 * a split view by hand in a larger host instead, because a window's layout would stop it at its
 * minimum width. The checks rest on one sum, left + t + right = total width, and on the bar
 * following the divider: its grip ends where the divider begins and its timer button starts just
 * after it. The button tests work on single buttons without the bar.
 */
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLBottomButtonFillerView.h"
#include "VLImages.h"
#include "VLSplitterHandleView.h"
#include "VLTestEnvironment.h"
#include "VLVerticleSplitView.h"
#include "VLViewProbes.h"
#include "VellmarkSplitView.h"

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The panes share what the divider leaves: 900 wide with 250 on the left gives 900 - 1 - 250 = 649
// on the right.
constexpr int t = 1; // the divider

// The main window's arrangement: the split view over the bottom bar, the real kinds of list as panes.
struct Window
{
    QWidget window;
    VLVerticleSplitView* split = new VLVerticleSplitView;
    // Members are initialized in declaration order, and the bar takes the split view in its
    // constructor, so split must stay declared above it. The layout later makes both children of
    // window, which then deletes them.
    VLBottomBar* bar = new VLBottomBar(split);

    // `left` is the starting width of the left pane. The right pane gets the rest.
    Window(int width, int left)
    {
        split->addWidget(new QTreeView);
        split->addWidget(new QTableView);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(split);
        layout->addWidget(bar);
        window.resize(width, 300);
        window.show();
        // A QVERIFY in a constructor could not stop the calling test, so a window that never
        // appears ends the whole run here.
        if (!QTest::qWaitForWindowExposed(&window)) {
            qFatal("window not exposed");
        }
        // The sizes are set after the window is exposed, when the layout has given split its real
        // width. They add up to that width less the divider, so the splitter has nothing to
        // redistribute.
        split->setSizes({left, split->width() - t - left});
    }
};

// Gives the picture a button should show on a white ground: transparent parts become white, and
// the size is the image's logical one. QImage equality compares size and format as well as pixels,
// so both are settled here.
QImage onWhite(const QImage& image)
{
    QImage result(image.deviceIndependentSize().toSize(), QImage::Format_ARGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

// Only direct children are looked at. A failing QVERIFY2 returns from this helper alone: the
// failure is recorded, but the calling test runs on.
void verifyNoNegativeGeometry(const QWidget& parent)
{
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(child->width() >= 0 && child->x() >= 0,
                 qPrintable(
                     QStringLiteral("%1 at %2, %3 wide").arg(child->objectName()).arg(child->x()).arg(child->width())));
    }
}
} // namespace

class SplitViewTest : public QObject
{
    Q_OBJECT

    VLTestEnvironment m_environment;

private Q_SLOTS:
    void resizeRule_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("expectedLeft");
        QTest::addColumn<int>("expectedRight");
        // The right pane is held at 200, so the left one gives way: 500 - 1 - 200 = 299.
        QTest::newRow("narrowing 900 to 500, left 350: cap 299") << 900 << 350 << 500 << 299 << 200;
        QTest::newRow("narrowing while the right pane keeps 200") << 900 << 350 << 700 << 350 << 349;
        QTest::newRow("widening: the right pane takes the room") << 600 << 250 << 1000 << 250 << 749;
        // The upper limit is applied on a resize even though setSizes let 450 through: the left
        // pane goes to 400 and the right one gets 900 - 1 - 400 = 499.
        QTest::newRow("a left pane over 400 comes back to 400") << 1000 << 450 << 900 << 400 << 499;
        // 201 is the right pane's 200 plus the divider. Below that nothing is left for the left
        // pane, and the right one shrinks in its turn: 150 - 1 = 149.
        QTest::newRow("narrower than 201: the left pane stays at 0") << 500 << 250 << 150 << 0 << 149;
        // The divider alone uses up the single point, so both panes must be 0 and not negative.
        QTest::newRow("one point") << 500 << 250 << 1 << 0 << 0;
    }

    void resizeRule()
    {
        QFETCH(int, from);
        QFETCH(int, left);
        QFETCH(int, to);
        QFETCH(int, expectedLeft);
        QFETCH(int, expectedRight);
        // A split view laid out by hand inside its window, so that it can be made narrower than any window allows.
        QWidget host;
        // Wider than the largest `to` in the table, 1000, so the host never clips the split view.
        host.resize(1100, 300);
        auto* split = new VLVerticleSplitView(&host);
        split->addWidget(new QTreeView);
        split->addWidget(new QTableView);
        split->setGeometry(0, 0, from, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        split->setSizes({left, from - t - left});
        QCOMPARE(split->leftWidth(), left);

        // Resizing a visible child delivers its resize event at once, so the widths can be
        // compared without waiting.
        split->resize(to, 200);
        QCOMPARE(split->leftWidth(), expectedLeft);
        QCOMPARE(split->rightWidth(), expectedRight);
        // The panes' own geometry is checked besides leftWidth() and rightWidth(), so the
        // accessors cannot agree with each other while the layout says something else.
        QCOMPARE(split->widget(0)->width(), expectedLeft);
        QCOMPARE(split->widget(1)->width(), expectedRight);
        QVERIFY(split->widget(1)->x() >= 0);
    }

    void heightAloneKeepsThePanes()
    {
        Window w(800, 250);
        const QList<int> before = w.split->sizes();
        w.window.resize(800, 500);
        // Waits for the layout to pass the new height on. The bar keeps its fixed height, so the
        // split view gets the remainder, and only then are the pane sizes worth comparing.
        QTRY_COMPARE(w.split->height(), 500 - VLBottomBar::kHeight);
        QCOMPARE(w.split->sizes(), before);
    }

    void windowKeepsRoomForBothPanes()
    {
        Window w(600, 250);
        QVERIFY(w.window.minimumSizeHint().width() >=
                VLVerticleSplitView::leftFrameMin + t + VLVerticleSplitView::rightFrameMin);
        // Asks for far less than the minimum. The layout has to refuse the 40 and settle at a
        // width that still holds both least panes and the divider.
        w.window.resize(40, 300);
        QTRY_VERIFY(w.window.width() < 600);
        QVERIFY(w.window.width() >= VLVerticleSplitView::leftFrameMin + t + VLVerticleSplitView::rightFrameMin);
        QVERIFY(w.split->leftWidth() >= VLVerticleSplitView::leftFrameMin);
        QVERIFY(w.split->rightWidth() >= VLVerticleSplitView::rightFrameMin);
        verifyNoNegativeGeometry(*w.bar);
        // QRect::right() is the last point inside the rectangle, so right() + 1 is the first point
        // after the grip, which is where the divider lies.
        QCOMPARE(w.bar->splitterHandle()->geometry().right() + 1, w.split->leftWidth());
        VLViewProbes::render(w.window, QStringLiteral("window-narrowest"));
    }

    // Each entry of `moves` is a relative step of the pointer, with the expected left width and
    // carry after it. The carry is the distance the pointer has gone past a limit; the divider
    // stays put until later steps have made it up.
    void gripDrag_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("pressFromRight"); // where in the grip the press falls, from its right end
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<QList<int>>("lefts");
        QTest::addColumn<QList<int>>("carries");
        // The pointer's wish runs 250 - 300 = -50, then 50, then 110. Held at 100, the carry is
        // -150, then -50, and the third step moves the divider again.
        QTest::newRow("300 left from 250: stops at 100, 150 to make up")
            << 900 << 250 << 40 << QList<int>{-300, 100, 60} << QList<int>{100, 100, 110} << QList<int>{-150, -50, 0};
        // The wish runs 650, 450, 390. The first two are held at 400 with 250 and 50 over,
        // although 1400 points would leave the right pane ample room.
        QTest::newRow("to the right: 400 however wide the window")
            << 1400 << 250 << 40 << QList<int>{400, -200, -60} << QList<int>{400, 400, 390} << QList<int>{250, 50, 0};
        // Here the limit comes from the right pane: 500 - 1 - 200 = 299. The wish of 450 leaves a
        // carry of 151, 440 leaves 141, and 240 is within range.
        QTest::newRow("a narrow window: the right pane keeps 200")
            << 500 << 150 << 40 << QList<int>{300, -10, -200} << QList<int>{299, 299, 240} << QList<int>{151, 141, 0};
        QTest::newRow("pressed in the cursor zone")
            << 900 << 250 << 3 << QList<int>{20, -30} << QList<int>{270, 240} << QList<int>{0, 0};
    }

    void gripDrag()
    {
        QFETCH(int, width);
        QFETCH(int, left);
        QFETCH(int, pressFromRight);
        QFETCH(QList<int>, moves);
        QFETCH(QList<int>, lefts);
        QFETCH(QList<int>, carries);
        Window w(width, left);
        VLSplitterHandleView* grip = w.bar->splitterHandle();
        QCOMPARE(grip->geometry().right() + 1, left);

        // Counted from the right end, because the grip's width depends on the left pane's.
        const QPoint press(grip->width() - pressFromRight, grip->height() / 2);
        QTest::mousePress(grip, Qt::LeftButton, {}, press);
        QVERIFY(grip->isDragging());
        QPoint at = press;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            // The steps may be added up in the grip's own coordinates because its left end stays
            // against the job buttons and only its right end moves with the divider.
            at.rx() += moves[i];
            QTest::mouseMove(grip, at);
            QCOMPARE(w.split->leftWidth(), lefts[i]);
            QCOMPARE(w.split->rightWidth(), w.split->width() - t - lefts[i]);
            QCOMPARE(grip->carry(), carries[i]);
            // The bar follows: the grip ends on the divider, the task buttons start after it.
            QCOMPARE(grip->geometry().right() + 1, lefts[i]);
            QCOMPARE(w.bar->timerButton()->x(), lefts[i] + t);
        }
        QTest::mouseRelease(grip, Qt::LeftButton, {}, at);
        QVERIFY(!grip->isDragging());
        VLViewProbes::render(w.window, QStringLiteral("window-dragged-%1").arg(width));
    }

    void cursorZone_data()
    {
        QTest::addColumn<int>("fromRight");
        // The zone is the grip's last 14 points, so the rows for 14 and 15 stand on either side of
        // its edge.
        QTest::addColumn<bool>("resizeCursor");
        QTest::newRow("rightmost point") << 1 << true;
        QTest::newRow("14th point from the right") << 14 << true;
        QTest::newRow("15th point from the right") << 15 << false;
        QTest::newRow("the grip's left end") << 1000 << false;
    }

    void cursorZone()
    {
        QFETCH(int, fromRight);
        QFETCH(bool, resizeCursor);
        Window w(900, 250);
        VLSplitterHandleView* grip = w.bar->splitterHandle();
        // One point from the right is x = width - 1, the last point inside. The 1000 of the last
        // row would give a negative x and is brought to 0.
        const int x = std::max(0, grip->width() - fromRight);
        QTest::mouseMove(grip, QPoint(x, grip->height() / 2));
        QCOMPARE(grip->cursor().shape() == Qt::SplitHCursor, resizeCursor);
    }

    void dividerDragKeepsTheLimits()
    {
        Window w(900, 250);
        // Handle 1 lies between the first and second widget; QSplitter keeps handle 0 hidden.
        QSplitterHandle* divider = w.split->handle(1);
        QCOMPARE(divider->geometry().center().x(), 250);
        // The visible line is the contents rectangle. The handle widget itself may be wider, so
        // its own width is not compared.
        QCOMPARE(divider->contentsRect().width(), t);
        // The positions are meant in the split view; each move is mapped into the divider, which moves with it.
        auto moveTo = [&](int x) {
            const QPoint global = w.split->mapToGlobal(QPoint(x, 100));
            QTest::mouseMove(divider, divider->mapFromGlobal(global));
        };
        QTest::mousePress(divider, Qt::LeftButton, {}, divider->contentsRect().center());
        moveTo(300);
        QCOMPARE(w.split->leftWidth(), 300);
        moveTo(20);
        QCOMPARE(w.split->leftWidth(), VLVerticleSplitView::leftFrameMin);
        // In a window of 900 the right pane's least width would allow 900 - 1 - 200 = 699, so it
        // is the left pane's maximum that stops this move.
        moveTo(800);
        QCOMPARE(w.split->leftWidth(), VLVerticleSplitView::leftFrameMax);
        QTest::mouseRelease(divider, Qt::LeftButton, {}, divider->contentsRect().center());
        QCOMPARE(w.bar->splitterHandle()->geometry().right() + 1, VLVerticleSplitView::leftFrameMax);
    }

    void layoutIsStoredAndLoaded()
    {
        {
            // This window is gone before the next one is made, so the 180 found below can only
            // come from the stored layout; the second window starts at 250.
            Window w(800, 180);
            VellmarkSplitView::storeLayoutWithName(w.split, QStringLiteral("mainSplitView"));
        }
        Window w(800, 250);
        VellmarkSplitView::loadLayoutWithName(w.split, QStringLiteral("mainSplitView"));
        QCOMPARE(w.split->leftWidth(), 180);
        QCOMPARE(w.split->rightWidth(), 800 - t - 180);
        // Loading a layout must not change the divider's width along with the pane sizes.
        QCOMPARE(w.split->handleWidth(), t);
    }

    // `clicks` is what one mouse click yields after the picture has been compared, so disabled
    // rows expect 0.
    void buttonPictures_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("disabledPicture");
        QTest::addColumn<QString>("renamed");
        QTest::addColumn<QString>("shown"); // empty: the image greyed by the style
        QTest::addColumn<int>("clicks");
        QTest::newRow("enabled") << true << false << u"Add_Disabled"_qs << QString() << u"Add"_qs << 1;
        QTest::newRow("held down") << true << true << u"Add_Disabled"_qs << QString() << u"Add_Pressed"_qs << 1;
        QTest::newRow("disabled: only its picture")
            << false << false << u"Add_Disabled"_qs << QString() << u"Add_Disabled"_qs << 0;
        QTest::newRow("disabled without a picture") << false << false << QString() << QString() << QString() << 0;
        QTest::newRow("image renamed while enabled")
            << true << false << u"Add_Disabled"_qs << u"Subtract"_qs << u"Subtract"_qs << 1;
    }

    void buttonPictures()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, held);
        QFETCH(QString, disabledPicture);
        QFETCH(QString, renamed);
        QFETCH(QString, shown);
        QFETCH(int, clicks);
        QWidget window;
        auto* button = new VLBottomButton(&window);
        button->setImageName(u"Add"_qs);
        button->setAlternateImageName(u"Add_Pressed"_qs);
        button->setDisabledImageName(disabledPicture);
        if (!renamed.isEmpty()) {
            button->setImageName(renamed);
        }
        button->setEnabled(enabled);
        // Checked against Add in the renamed row too: changing the image to Subtract must leave
        // the size hint as it was.
        QCOMPARE(button->sizeHint(), VLImages::naturalSize(u"Add"_qs));
        button->resize(button->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window's only control has the keyboard; its pictures are compared without the focus ring.
        button->clearFocus();

        if (held) {
            QTest::mousePress(button, Qt::LeftButton);
        }
        const QImage image = VLViewProbes::render(
            *button, QStringLiteral("button-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        // Released before the signal spy exists, so the click that ends the hold is not counted
        // below.
        if (held) {
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        if (shown.isEmpty()) {
            QVERIFY(image != onWhite(VLImages::named(u"Add"_qs)));
            QVERIFY(image != onWhite(VLImages::named(u"Add_Disabled"_qs)));
            // The greyed image must differ from both known pictures and still show something, so
            // an empty button does not pass.
            QVERIFY(!VLViewProbes::inkBounds(image, image.rect()).isNull() ||
                    image.pixel(13, 12) != qRgb(255, 255, 255));
        } else {
            QCOMPARE(image, onWhite(VLImages::named(shown)));
        }

        // Enabling again after a disabled state shows the normal image.
        if (!enabled) {
            button->setEnabled(true);
            QCOMPARE(VLViewProbes::render(*button), onWhite(VLImages::named(u"Add"_qs)));
            // Disabled again, so that the click below still tests the state its row describes.
            button->setEnabled(false);
        }

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), clicks);
        // The focus was cleared earlier, and a mouse click must not bring it back.
        QCOMPARE(button->hasFocus(), false);
    }

    // The timer button tells a screen reader what it does and what it times, and shows both in its tool tip.
    void buttonTellsItsTexts()
    {
        VLBottomButton button;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&button);
        QCOMPARE(reader->role(), QAccessible::Button);
        button.setAccessibleTexts(u"Stop Timer"_qs, u"Acme - Design review"_qs);
        QCOMPARE(reader->text(QAccessible::Name), u"Stop Timer"_qs);
        QCOMPARE(reader->text(QAccessible::Description), u"Acme - Design review"_qs);
        QCOMPARE(button.toolTip(), u"Stop Timer\nAcme - Design review"_qs);
        // Without a second text the tool tip is the name alone; the earlier description and its
        // line break must not linger.
        button.setAccessibleTexts(u"Start Timer"_qs);
        QCOMPARE(reader->text(QAccessible::Name), u"Start Timer"_qs);
        QCOMPARE(button.toolTip(), u"Start Timer"_qs);
    }

    void barStartsWithItsButtonsDisabled()
    {
        Window w(760, 220);
        const struct
        {
            VLBottomButton* button;
            QString image;
            QString disabled;
        } buttons[] = {
            {w.bar->timerButton(), u"goButton"_qs, u"goButton_disabled"_qs},
            {w.bar->addTaskButton(), u"Add"_qs, u"Add_Disabled"_qs},
            {w.bar->removeTaskButton(), u"Subtract"_qs, u"Subtract_Disabled"_qs},
            {w.bar->addJobButton(), u"Add"_qs, u"Add_Disabled"_qs},
            {w.bar->removeJobButton(), u"Subtract"_qs, u"Subtract_Disabled"_qs},
        };
        for (const auto& entry : buttons) {
            QVERIFY(!entry.button->isEnabled());
            QCOMPARE(entry.button->imageName(), entry.image);
            QCOMPARE(entry.button->disabledImageName(), entry.disabled);
            QCOMPARE(entry.button->height(), VLBottomBar::kHeight);
        }
        // Job buttons under the job list, task buttons after the divider, the ground to the right end.
        QCOMPARE(w.bar->addJobButton()->x(), 0);
        QCOMPARE(w.bar->removeJobButton()->x(), w.bar->addJobButton()->geometry().right() + 1);
        QCOMPARE(w.bar->splitterHandle()->x(), w.bar->removeJobButton()->geometry().right() + 1);
        // The left pane covers points 0 to 219 and the divider is point 220, so the first task
        // button starts at 221.
        QCOMPARE(w.bar->timerButton()->x(), 220 + t);
        QCOMPARE(w.bar->filler()->geometry().right() + 1, w.bar->width());
        const QImage bar = VLViewProbes::render(*w.bar, QStringLiteral("bottombar"));
        // The divider's point runs through the bar.
        QCOMPARE(bar.pixel(220, VLBottomBar::kHeight / 2), VLVerticleSplitView::dividerColor().rgb());
    }
};

// The macro creates the QApplication before the test object, so the environment held as a member
// is set up with the application already there.
QTEST_MAIN(SplitViewTest)
#include "tst_splitview.moc"
