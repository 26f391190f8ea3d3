#pragma once
// The error dialog of the error-report object (common/clsError.h): an icon and the report text in a
// bordered frame, with OK, Print (hidden at first) and Details, which expands the window to show
// the whole text and collapses it again. Sizes are given in twips (1/1440 inch) and converted with
// the screen's logical resolution.
//
// InstallErrorDialog() makes clsError::Execute show this dialog; each Execute builds a new one at
// its opening size and destroys it when OK or the close box closes it.

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

#include "common/clsError.h"

class QLabel;
class QPagedPaintDevice;
class QPushButton;

namespace tarnwell {

class frmErrorObject : public QDialog {
    Q_OBJECT

  public:
    explicit frmErrorObject(QWidget* parent = nullptr);

    // Sets the icon and the report text. Raises platform::Error 53 when the icon file cannot be
    // loaded as a picture; a content without an icon path leaves the image empty.
    void Load(const ErrorDialogContent& content);

    // Twips of this window's screen.
    int ToPixels(double twips) const;
    double ToTwips(int pixels) const;
    // Height of the whole window, frame included, in twips.
    double OuterHeightTwips() const;

    // Prints `text` in Arial 12 points (or the metrically equal font the system has) from the top
    // left of the printable area, one line per line feed, and ends the document. False when the
    // device cannot be printed on.
    static bool PrintText(QPagedPaintDevice& device, const QString& text);
    // Where Print prints: by default the system's default printer, without a dialog. Tests route
    // it to a PDF file; nullptr restores the default.
    using PrinterFactory = std::function<std::unique_ptr<QPagedPaintDevice>()>;
    static void SetPrinterFactory(PrinterFactory factory);

    QLabel* lblErrorMessage = nullptr;
    QLabel* imgMessageType = nullptr;
    QLabel* lblText = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdDetails = nullptr;

  public slots:
    void cmdOK_Click();
    void cmdPrint_Click();
    void cmdDetails_Click();

  private:
    void Place(QWidget* control, double left, double top, double width, double height);
    void SetOuterHeight(double twips);
};

// Shows the content in a new frmErrorObject, modally.
class QtErrorDialog final : public ErrorDialogPresenter {
  public:
    void ShowModal(const ErrorDialogContent& content) override;
};

// Makes clsError::Execute show frmErrorObject from now on (needs a QApplication).
void InstallErrorDialog();

}  // namespace tarnwell
