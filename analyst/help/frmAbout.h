#pragma once
// The about box of the Help menu: the product, its version and the company, as the installation
// stored them in the product key, with the program's picture; "&System Info..." starts the
// system-information program and "&Help" opens the user guide. A fixed-size dialog without
// minimise and maximise buttons, kept off the task bar by belonging to its owner, centred on it.

#include <QtWidgets/QDialog>

class QFrame;
class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* owner);

    // The stored "Version" and "Company" texts ("" when missing), as the box shows them.
    static QString StoredText(const char* valueName);

    QLabel* picLogo = nullptr;
    QFrame* frInfo = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblCompany = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    QPushButton* cmdHelp = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};
