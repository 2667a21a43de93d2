#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class VLLogoImageView;
class VLMoneyFormatter;
class VLPrefsPanel;

// The preferences window's controller. Its class operations serve the rest of the application before any window
// exists: the registration of the shipped defaults and the date-format table.
//
// The one window (`sharedPrefsPanel`) has four pages (General, Reports, Invoice, Updates); every control is bound to
// its setting through the shared defaults controller, so a change is stored at once and a change made elsewhere
// shows at once; there is no OK or Cancel. The controller also keeps the invoice logo file.
class VLPrefsWindowController : public QObject
{
    Q_OBJECT

public:
    // Registers the defaults of the resource "InitialValues" with the shared user-defaults controller (the values a
    // reset returns to) and as the registration domain of the user's store.
    static void setupInitialValues();

    // The calendar format and the date column width for a "dateFormat" index.
    static QString dateFormatString(int index);
    static int dateFormatWidth(int index);

    // The shared controller, made with its window (hidden) on first use and kept until the application ends.
    static VLPrefsWindowController* sharedPrefsPanel();

    // A controller of its own with its window (tests; the application uses the shared one).
    explicit VLPrefsWindowController(QObject* parent = nullptr);
    ~VLPrefsWindowController() override;

    // Brings the window to the front and gives it the keyboard, on the page last used.
    void showPreferencesPanel();
    VLPrefsPanel* window() const { return m_window.get(); }

    // The date-format pop-up's action, after it stored the new index: tells the views that write dates.
    void dateFormatChangedAction();
    // The logo view's action: writes "logo.tiff" from the view's image, or removes it when the view is empty. A
    // failure is told to the user, and the view shows the file again, so it always shows what the invoices use.
    void invoiceLogoChanged(VLLogoImageView* sender);
    // The "Choose…" button: an open panel for an image file, taken as if dropped.
    void chooseLogoAction();

    // The controls, for the bindings and the tests.
    QCheckBox* showTimeStampButton() const { return m_showTimeStampButton; }
    QCheckBox* showBadgeButton() const { return m_showBadgeButton; }
    QComboBox* dateFormatPopUpButton() const { return m_dateFormatPopUpButton; }
    VLLogoImageView* logoImageView() const { return m_logoImageView; }
    QLineEdit* defaultHourlyRateTextField() const { return m_defaultHourlyRateTextField; }

    // The page indexes.
    enum Page
    {
        GeneralPage,
        ReportsPage,
        InvoicePage,
        UpdatesPage
    };

private:
    // Builds the window and fills the controls from the settings.
    void awakeFromNib();
    QWidget* makeGeneralPage();
    QWidget* makeReportsPage();
    QWidget* makeInvoicePage();
    QWidget* makeUpdatesPage();
    // A rate typed without currency formats: a number in the locale's notation, or nothing.
    static std::optional<double> plainAmount(const QString& text);
    // The rate as the field shows it: money text, or in the second build a plain amount.
    QString rateText(double rate) const;
    void showHourlyRate();
    void hourlyRateEdited();
    void logoRefused(const QString& reason, bool tooLarge);
    void reloadLogo();

    std::unique_ptr<VLPrefsPanel> m_window;
    QCheckBox* m_showTimeStampButton = nullptr;
    QCheckBox* m_showBadgeButton = nullptr;
    QComboBox* m_dateFormatPopUpButton = nullptr;
    VLLogoImageView* m_logoImageView = nullptr;
    QLineEdit* m_defaultHourlyRateTextField = nullptr;
    std::unique_ptr<VLMoneyFormatter> m_rateFormatter;
};
