/*
 * Builds the preferences window page by page and ties its controls to the stored settings in both
 * directions: a binding on the shared defaults controller writes the setting into the control, and
 * a signal of the control stores what the user enters. The constructor does all the building, so
 * the window exists, hidden, before it is first shown. The hourly rate takes a longer path, since
 * its text must be parsed, rounded and written again in the current currency. The invoice logo is
 * no setting but a file, and the view is loaded from that file again after each attempt to change
 * it.
 */
#include "VLPrefsWindowController.h"

#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLCalendarFormatter.h"
#include "VLClock.h"
#include "VLDateFormatTable.h"
#include "VLLogoImage.h"
#include "VLLogoImageView.h"
#include "VLMoneyFormatter.h"
#include "VLNotificationCenter.h"
#include "VLPanels.h"
#include "VLPrefsPanel.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
VLUserDefaultsController* controller()
{
    return VLUserDefaultsController::sharedUserDefaultsController();
}

// Takes the bare settings key and writes under the same key path that the bindings watch, so
// another control bound to that key learns of the change too. The rate field follows the currency
// code in this way.
void store(const QVariant& value, const QString& key)
{
    controller()->setValueForKeyPath(value, VLSettingsKeys::path(key));
}

// Each binding shows the setting now and after every change, and stores the control's value when the user changes
// it; the control's own signals are blocked while the setting is shown, so a change never echoes back.
QCheckBox* boundCheckBox(const QString& text, const QString& key, QWidget* owner)
{
    auto* box = new QCheckBox(text, owner);
    box->setObjectName(key);
    // The value passed to the callback is ignored; the setting is read again through the
    // controller, which gives it as a bool whatever form it is stored in.
    controller()->bind(VLSettingsKeys::path(key), box, [box, key](const QVariant&) {
        const QSignalBlocker blocker(box);
        box->setChecked(controller()->boolForKeyPath(VLSettingsKeys::path(key)));
    });
    // `toggled` also fires for setChecked, which is why the binding above has to block the box's
    // signals.
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { store(on, key); });
    return box;
}

// A pop-up of fixed choices, each item carrying the value it stores. A stored value that is not among them is
// shown as an item of its own, so that opening the preferences never changes a setting by itself.
QComboBox* boundChoices(const QString& key, const QList<std::pair<QString, qint64>>& choices, QWidget* owner,
                        const std::function<QString(qint64)>& describe)
{
    auto* combo = new QComboBox(owner);
    combo->setObjectName(key);
    for (const auto& [label, value] : choices) {
        combo->addItem(label, value);
    }
    controller()->bind(VLSettingsKeys::path(key), combo, [combo, key, describe](const QVariant&) {
        const qint64 value = controller()->integerForKeyPath(VLSettingsKeys::path(key));
        const QSignalBlocker blocker(combo);
        // Items and search value are both qint64, so the stored number and an item's data compare
        // as the same type.
        int index = combo->findData(value);
        // With the rounding steps 1, 5, 6, 10, 15, 30 and 60, a stored 20 is not found: "20
        // minutes" is appended as an eighth item and index 7 is selected. The item stays in the
        // list, so showing 20 again finds it instead of adding another.
        if (index < 0) {
            combo->addItem(describe(value), value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    });
    // `activated` comes only from the user's pick, not from setCurrentIndex. The item's data is
    // stored and not its index, so the order of the choices can change without altering what a
    // setting means.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo, key](int index) { store(combo->itemData(index).toLongLong(), key); });
    return combo;
}

QLabel* note(const QString& text, QWidget* owner)
{
    auto* label = new QLabel(text, owner);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    // The dimmed colour is a palette role rather than a fixed colour, so the note follows the
    // colour scheme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Serves both as the label of the fixed rounding steps and as the description of a stored step
// outside them, so the two read alike.
QString minutesText(qint64 minutes)
{
    return minutes == 1 ? VLPrefsWindowController::tr("1 minute")
                        : VLPrefsWindowController::tr("%1 minutes").arg(minutes);
}
} // namespace

void VLPrefsWindowController::setupInitialValues()
{
    VLUserDefaults::registerInitialValues();
}

// The index goes to the table as it is. The loop that fills the date pop-up keeps it between 0 and
// VLDateFormatTable::count - 1.
QString VLPrefsWindowController::dateFormatString(int index)
{
    return VLDateFormatTable::formatString(index);
}

int VLPrefsWindowController::dateFormatWidth(int index)
{
    return VLDateFormatTable::width(index);
}

VLPrefsWindowController* VLPrefsWindowController::sharedPrefsPanel()
{
    // Kept until the process ends, and never destroyed: its window must not outlive the application object, which
    // would be the case if the application owned it.
    static VLPrefsWindowController* shared = new VLPrefsWindowController();
    return shared;
}

VLPrefsWindowController::VLPrefsWindowController(QObject* parent)
    : QObject(parent)
{
    // All controls are made before the constructor returns, so the other methods use the member
    // pointers without checking for null.
    awakeFromNib();
}

VLPrefsWindowController::~VLPrefsWindowController()
{
    // Closing the window takes the focus from its fields, which would call back into this half-destroyed object.
    disconnect(m_defaultHourlyRateTextField, nullptr, this, nullptr);
    // Destroyed here while the other members are still alive. Left to the member destructors, the
    // window would go after `m_rateFormatter`, which is declared later and which the rate field's
    // bindings use.
    m_window.reset();
}

void VLPrefsWindowController::awakeFromNib()
{
    m_window = std::make_unique<VLPrefsPanel>(tr("Preferences"));
    m_window->setObjectName(QStringLiteral("Preferences"));
    // The pages are added in the order of the `Page` enum, whose values are the page indexes; a
    // new page needs its place in both.
    m_window->addPage(QStringLiteral("General"), tr("General"), makeGeneralPage());
    m_window->addPage(QStringLiteral("Reports"), tr("Reports"), makeReportsPage());
    m_window->addPage(QStringLiteral("Invoice"), tr("Invoice"), makeInvoicePage());
    m_window->addPage(QStringLiteral("Updates"), tr("Updates"), makeUpdatesPage());
    // Comes after the last addPage, since the page to return to must already be there.
    m_window->restoreRecentPage();
    // Needs the logo view that makeInvoicePage created.
    reloadLogo();
}

QWidget* VLPrefsWindowController::makeGeneralPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    // Not made with boundChoices, because an unknown index falls back to the first format here
    // instead of getting an item of its own, and because a pick must also send the date format
    // notification.
    m_dateFormatPopUpButton = new QComboBox(page);
    m_dateFormatPopUpButton->setObjectName(VLSettingsKeys::dateFormat);
    // Each format shown as today's date written with it.
    const QDateTime today = VLClock::now();
    // Items are added in table order, so an item's position is its format index. The binding and
    // the `activated` handler below rely on that and use the position directly.
    for (int index = 0; index < VLDateFormatTable::count; ++index) {
        m_dateFormatPopUpButton->addItem(VLCalendarFormatter(dateFormatString(index)).stringFromDate(today), index);
    }
    controller()->bind(
        VLSettingsKeys::path(VLSettingsKeys::dateFormat), m_dateFormatPopUpButton, [this](const QVariant&) {
            const qint64 index = controller()->integerForKeyPath(VLSettingsKeys::path(VLSettingsKeys::dateFormat));
            const QSignalBlocker blocker(m_dateFormatPopUpButton);
            // The range is tested on the 64-bit value before it is narrowed to int. An index of -1
            // or of VLDateFormatTable::count shows the first format, while the stored value stays
            // until the user picks one.
            m_dateFormatPopUpButton->setCurrentIndex(index >= 0 && index < VLDateFormatTable::count ? int(index) : 0);
        });
    connect(m_dateFormatPopUpButton, &QComboBox::activated, this, [this](int index) {
        // Stored first, so that the views told of the change read the new format.
        store(index, VLSettingsKeys::dateFormat);
        dateFormatChangedAction();
    });
    form->addRow(tr("Date format:"), m_dateFormatPopUpButton);

    m_defaultHourlyRateTextField = new QLineEdit(page);
    m_defaultHourlyRateTextField->setObjectName(VLSettingsKeys::hourlyRate);
    m_defaultHourlyRateTextField->setAlignment(Qt::AlignRight);
    m_defaultHourlyRateTextField->setMaximumWidth(160);
    // The rate is shown and typed as money in the user's currency patterns, as everywhere else.
    m_rateFormatter = std::make_unique<VLMoneyFormatter>(VLMoneyFormatter::fromUserDefaults());
    // The formatter must exist by now: the binding shows the rate at once, and rateText reads it
    // through `m_rateFormatter`.
    controller()->bind(VLSettingsKeys::path(VLSettingsKeys::hourlyRate), m_defaultHourlyRateTextField,
                       [this](const QVariant&) { showHourlyRate(); });
    // A new currency code brings its symbol and minor digits to the rate.
    controller()->bind(VLSettingsKeys::path(VLSettingsKeys::currencyCode), m_defaultHourlyRateTextField,
                       [this](const QVariant&) {
                           // A formatter is made from the defaults as they are at that moment, so
                           // it is replaced first and the text rewritten after; the other way
                           // round the field would keep the old currency.
                           m_rateFormatter = std::make_unique<VLMoneyFormatter>(VLMoneyFormatter::fromUserDefaults());
                           showHourlyRate();
                       });
    // Emitted on Return and when the focus leaves, not on each key, so a half-typed amount is
    // neither stored nor rejected with a beep.
    connect(m_defaultHourlyRateTextField, &QLineEdit::editingFinished, this,
            &VLPrefsWindowController::hourlyRateEdited);
    form->addRow(tr("Default hourly rate:"), m_defaultHourlyRateTextField);
    form->addRow(QString(), note(tr("The rate that new jobs start with."), page));

    auto* idle = new QSpinBox(page);
    idle->setObjectName(VLSettingsKeys::maxIdleTime);
    // Minutes, up to a whole day: 24 * 60 = 1440.
    idle->setRange(0, 24 * 60);
    idle->setSuffix(tr(" min"));
    // Qt shows this text in place of the number at the minimum, here 0, the value that turns the
    // warning off.
    idle->setSpecialValueText(tr("Off"));
    controller()->bind(VLSettingsKeys::path(VLSettingsKeys::maxIdleTime), idle, [idle](const QVariant&) {
        // setValue clamps to the range, so a stored 2000 shows as 1440. With the signals blocked
        // the clamped number is not written back, and 2000 stays stored until the user changes the
        // box.
        const QSignalBlocker blocker(idle);
        idle->setValue(int(controller()->integerForKeyPath(VLSettingsKeys::path(VLSettingsKeys::maxIdleTime))));
    });
    connect(idle, &QSpinBox::valueChanged, idle, [](int minutes) { store(minutes, VLSettingsKeys::maxIdleTime); });
    form->addRow(tr("Idle warning after:"), idle);
    form->addRow(QString(), note(tr("While the timer runs, Tarnwick offers to subtract time you were away for "
                                    "longer than this. 0 turns the idle warning off."),
                                 page));

    form->addRow(QString(), boundCheckBox(tr("Ask before deleting a task"), VLSettingsKeys::taskDeleteCheck, page));

    auto* icon = new QGroupBox(tr("Application icon while timing"), page);
    auto* iconLayout = new QVBoxLayout(icon);
    // The two boxes store independently: switching the badge off leaves the time stamp setting as
    // it was.
    m_showBadgeButton = boundCheckBox(tr("Show badge"), VLSettingsKeys::showBadge, icon);
    m_showTimeStampButton = boundCheckBox(tr("Show time stamp in the badge"), VLSettingsKeys::showTimeStamp, icon);
    iconLayout->addWidget(m_showBadgeButton);
    iconLayout->addWidget(m_showTimeStampButton);
    form->addRow(icon);
    return page;
}

QWidget* VLPrefsWindowController::makeReportsPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    form->addRow(QString(), boundCheckBox(tr("Round task times up"), VLSettingsKeys::roundReportTimes, page));
    QList<std::pair<QString, qint64>> steps;
    // The numbers are stored as they stand, in minutes; only the label is made from them.
    for (const qint64 minutes : {1, 5, 6, 10, 15, 30, 60}) {
        steps.append({minutesText(minutes), minutes});
    }
    form->addRow(tr("Round to:"), boundChoices(VLSettingsKeys::roundAmount, steps, page, minutesText));
    form->addRow(QString(), boundCheckBox(tr("Show seconds"), VLSettingsKeys::reportsShowSeconds, page));
    form->addRow(QString(), boundCheckBox(tr("Show task dates"), VLSettingsKeys::reportsShowDate, page));
    form->addRow(QString(), boundCheckBox(tr("Show task notes"), VLSettingsKeys::reportsShowNote, page));
    form->addRow(QString(), boundCheckBox(tr("Include headers in CSV"), VLSettingsKeys::includeCVCHeaders, page));

    auto* currency = new QComboBox(page);
    currency->setObjectName(VLSettingsKeys::currencyCode);
    // Editable, so that a code outside the list can be typed. NoInsert keeps Return from adding
    // the typed text to the list.
    currency->setEditable(true);
    currency->setInsertPolicy(QComboBox::NoInsert);
    // The empty first entry lets the user go back to the region's own currency by picking as well
    // as by clearing the text.
    currency->addItems({QString(), QStringLiteral("AUD"), QStringLiteral("CAD"), QStringLiteral("CHF"),
                        QStringLiteral("DKK"), QStringLiteral("EUR"), QStringLiteral("GBP"), QStringLiteral("JPY"),
                        QStringLiteral("NOK"), QStringLiteral("NZD"), QStringLiteral("SEK"), QStringLiteral("USD")});
    controller()->bind(VLSettingsKeys::path(VLSettingsKeys::currencyCode), currency, [currency](const QVariant&) {
        const QString code = controller()->stringForKeyPath(VLSettingsKeys::path(VLSettingsKeys::currencyCode));
        // The user's own typing comes back through this binding. Setting equal text again would
        // move the cursor while the user types, so the field is rewritten only when it differs.
        if (currency->currentText() != code) {
            const QSignalBlocker blocker(currency);
            currency->setEditText(code);
        }
    });
    // Fires for typed text as well as for a picked entry, so the code is stored while it changes,
    // without surrounding spaces. Each stored change also reaches the rate field on the General
    // page, which then makes a new formatter.
    connect(currency, &QComboBox::currentTextChanged, currency,
            [](const QString& code) { store(code.trimmed(), VLSettingsKeys::currencyCode); });
    currency->setMaximumWidth(120);
    currency->lineEdit()->setAccessibleName(tr("Currency code"));
    form->addRow(tr("Currency code:"), currency);
    form->addRow(QString(),
                 note(tr("Printed with the totals of reports and invoices, and every amount is written in this "
                         "currency. Leave it empty for your region's own."),
                      page));
    return page;
}

QWidget* VLPrefsWindowController::makeInvoicePage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    auto* address = new QPlainTextEdit(page);
    address->setObjectName(VLSettingsKeys::invoiceAddress);
    // Tab moves on to the next control instead of putting a tab character into the address.
    address->setTabChangesFocus(true);
    address->setMinimumHeight(90);
    controller()->bind(VLSettingsKeys::path(VLSettingsKeys::invoiceAddress), address, [address](const QVariant&) {
        const QString text = controller()->stringForKeyPath(VLSettingsKeys::path(VLSettingsKeys::invoiceAddress));
        // setPlainText resets the cursor and the undo history. As each edit is stored and comes
        // back here, the comparison is what lets the user type on undisturbed.
        if (address->toPlainText() != text) {
            const QSignalBlocker blocker(address);
            address->setPlainText(text);
        }
    });
    connect(address, &QPlainTextEdit::textChanged, address,
            [address] { store(address->toPlainText(), VLSettingsKeys::invoiceAddress); });
    form->addRow(tr("Your address:"), address);
    form->addRow(QString(), note(tr("The sender's address on invoices and text reports."), page));

    m_logoImageView = new VLLogoImageView(page);
    m_logoImageView->setObjectName(QStringLiteral("logoImageView"));
    connect(m_logoImageView, &VLLogoImageView::imageChanged, this, [this] { invoiceLogoChanged(m_logoImageView); });
    connect(m_logoImageView, &VLLogoImageView::imageRefused, this, &VLPrefsWindowController::logoRefused);
    auto* choose = new QPushButton(tr("Choose\u2026"), page);
    choose->setObjectName(QStringLiteral("chooseLogo"));
    connect(choose, &QPushButton::clicked, this, &VLPrefsWindowController::chooseLogoAction);
    auto* remove = new QPushButton(tr("Remove"), page);
    remove->setObjectName(QStringLiteral("removeLogo"));
    // The button only empties the view. The file goes when invoiceLogoChanged finds the view's
    // image null.
    connect(remove, &QPushButton::clicked, m_logoImageView, &VLLogoImageView::clearImage);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_logoImageView, 1);
    logoRow->addLayout(buttons);
    form->addRow(tr("Invoice logo:"), logoRow);
    form->addRow(QString(), note(tr("Drop an image on the well, or choose one. Invoices print it at the top."), page));
    return page;
}

QWidget* VLPrefsWindowController::makeUpdatesPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Seconds between checks, with 0 for none. A month counts as 30 days, 2592000 seconds.
    const QList<std::pair<QString, qint64>> intervals{{tr("Never"), 0},
                                                      {tr("Every hour"), 3600},
                                                      {tr("Every day"), 86400},
                                                      {tr("Every week"), 7 * 86400},
                                                      {tr("Every month"), 30 * 86400}};
    // A stored interval outside the list, such as 7200, appears as "Every 7200 seconds".
    form->addRow(tr("Check for updates:"),
                 boundChoices(VLSettingsKeys::updateCheckInterval, intervals, page,
                              [](qint64 seconds) { return tr("Every %1 seconds").arg(seconds); }));
    form->addRow(QString(), note(tr("This build has no update feed: checks are scheduled but look nowhere. Your "
                                    "distribution's package manager brings new versions."),
                                 page));
    return page;
}

void VLPrefsWindowController::showPreferencesPanel()
{
    // Showing does nothing to a window that is already open, perhaps behind others; raising and
    // activating it cover that case.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VLPrefsWindowController::dateFormatChangedAction()
{
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
}

// Reads the text in the default locale, so "12,50" gives 12.5 where the comma is the decimal sign.
// Empty text and text that is no number give nothing, as do infinity and NaN, which the conversion
// can accept.
std::optional<double> VLPrefsWindowController::plainAmount(const QString& text)
{
    bool ok = false;
    const double amount = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(amount)) {
        return std::nullopt;
    }
    return amount;
}

// hourlyRateEdited compares the field's text with this result to tell whether anything was edited,
// so the field must be filled through this function alone.
QString VLPrefsWindowController::rateText(double rate) const
{
    if constexpr (kSecondBuild) {
        // No currency formats here: a plain amount in the locale's notation.
        return QLocale().toString(rate, 'f', 2);
    }
    return m_rateFormatter->stringFromNumber(rate);
}

// setText does not emit `editingFinished`, so no signal blocker is needed here.
void VLPrefsWindowController::showHourlyRate()
{
    m_defaultHourlyRateTextField->setText(
        rateText(controller()->doubleForKeyPath(VLSettingsKeys::path(VLSettingsKeys::hourlyRate))));
}

// Text equal to the shown rate ends the method at once; anything else is parsed, rounded, stored
// if the number differs, and shown again in the field's own format.
void VLPrefsWindowController::hourlyRateEdited()
{
    const QString text = m_defaultHourlyRateTextField->text();
    // The field left as it shows the stored rate is no edit. A currency without cents shows the rate rounded, and
    // reading that text back would round the stored rate whenever the field merely loses the focus.
    if (text == rateText(controller()->doubleForKeyPath(VLSettingsKeys::path(VLSettingsKeys::hourlyRate)))) {
        return;
    }
    // Has to read what rateText writes: a plain number in the second build, money text otherwise.
    const std::optional<double> rate = kSecondBuild ? plainAmount(text) : m_rateFormatter->numberFromString(text);
    if (!rate) {
        // Text that is no amount keeps the rate there was; the field shows it again.
        VLBeep::beep();
        showHourlyRate();
        return;
    }
    // Kept to hundredths: 33.333 becomes 3333.3, rounds to 3333 and is stored as 33.33.
    const double rounded = std::round(*rate * 100.0) / 100.0;
    // Typing 50 over a shown 50.00 changes the text but not the number, so nothing is stored and
    // no binding runs.
    if (rounded != controller()->doubleForKeyPath(VLSettingsKeys::path(VLSettingsKeys::hourlyRate))) {
        store(rounded, VLSettingsKeys::hourlyRate);
    }
    // When nothing was stored, no binding rewrites the field; this call turns the typed 50 back
    // into the usual format.
    showHourlyRate();
}

void VLPrefsWindowController::reloadLogo()
{
    // invoiceLogoChanged ends here, so setImage must not raise `imageChanged` for the image it is
    // given, or the two would call each other again.
    m_logoImageView->setImage(VLLogoImage::load());
}

void VLPrefsWindowController::invoiceLogoChanged(VLLogoImageView* sender)
{
    const std::optional<QString> path = VLLogoImage::path();
    // Without a path there is nowhere to write, so the view drops the new image and returns to
    // what is loaded.
    if (!path) {
        reloadLogo();
        return;
    }
    const QImage image = sender->image();
    // An empty view means removal. Both calls return an error text that is empty on success, so
    // one check below serves both.
    const QString error = image.isNull() ? VLLogoImage::remove(*path) : VLLogoImage::write(image, *path);
    if (!error.isEmpty()) {
        VLAlert::run(
            {VLAlert::Style::Warning,
             image.isNull() ? tr("The Invoice Logo Could Not Be Removed") : tr("The Invoice Logo Could Not Be Saved"),
             tr("%1 (%2). Invoices keep the logo they had.").arg(error, *path),
             {tr("OK")}});
    }
    // The view shows the file, whatever happened: what it shows is what the invoices print.
    reloadLogo();
}

// Only tells the user: neither the file nor the view is changed here, in keeping with the message.
// A given reason is put before the fixed sentence, separated by a space.
void VLPrefsWindowController::logoRefused(const QString& reason, bool tooLarge)
{
    VLAlert::run({VLAlert::Style::Warning,
                  tooLarge ? tr("The Image Is Too Large") : tr("The Image Could Not Be Read"),
                  reason.isEmpty() ? tr("The invoice logo stays as it was.")
                                   : reason + QLatin1Char(' ') + tr("The invoice logo stays as it was."),
                  {tr("OK")}});
}

void VLPrefsWindowController::chooseLogoAction()
{
    const QString path =
        VLPanels::openFile(tr("Choose an Invoice Logo"),
                           {tr("Images (*.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp *.svg)")}, m_window.get());
    // An empty path means the panel was cancelled, and the logo stays. Otherwise the view takes
    // the file itself, and its signals lead on to saving or to the refusal message.
    if (!path.isEmpty()) {
        m_logoImageView->takeFile(path);
    }
}
