#pragma once
// The scan wizard: leads a new user to a first report in three steps (use the wizard at all,
// which folder, begin scanning), with an About page. It opens at start-up unless the stored
// "Wizard" value is "No", and from the main window (Tools > Wizards... > Scan Wizard..., command
// 907). Its check box "Show this box next time?" is the only place where "Wizard" is changed.
//
// The wizard is a window of its own, not modal, centred on the screen; it shows itself when made
// and deletes itself when closed. It knows the main window only as a WizardScanTarget: it shows
// it and has it scan the chosen folder into its report (the main window then shows the report,
// its chart, field list and tab strip as after its own scan). It reads nothing from it.

#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace analyst {
class FolderTree;
class WizardScanTarget;
}  // namespace analyst

class frmScanWizard : public QWidget {
    Q_OBJECT
  public:
    // Where the wizard finds the main window when it needs it. The default is the start-up's
    // analyst::FindOrMakeMainWindow: the program's main window, or a new one at the wizard's
    // folder when there is none yet.
    using MainWindowSource = std::function<analyst::WizardScanTarget*()>;

    // Loads the wizard and shows it.
    explicit frmScanWizard(MainWindowSource mainWindow = {});
    ~frmScanWizard() override;

    // Preselects `path` in the folder tree of step 2; false when the tree does not hold it.
    bool SelectFolder(const QString& path);

    short CurrentStep() const noexcept { return m_nStep; }
    // The frame of step `step` (1..3), found by its name "frScan" + number.
    QFrame* StepFrame(int step) const;

    // The button handlers, as a click runs them.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdAbout_Click();
    void cmdCancel_Click();

    // --- controls ---
    QLabel* imgPicture = nullptr;
    QFrame* frScan1 = nullptr;
    QFrame* frScan2 = nullptr;
    QFrame* frScan3 = nullptr;
    QFrame* frAbout = nullptr;
    QLabel* lblStep1 = nullptr;
    QRadioButton* optUseWizard = nullptr;
    QRadioButton* optUseStandard = nullptr;
    QCheckBox* chkWizard = nullptr;
    analyst::FolderTree* FolderView1 = nullptr;
    QLabel* lblStep3 = nullptr;
    QLabel* lblDirectory = nullptr;
    QLabel* lblAboutTitle = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdAbout = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    QFrame* NewStepFrame(const char* name, const QString& heading);
    void chkWizard_Click(bool checked);
    void ShowStep(int step, bool visible);
    // The main window the wizard drives (m_mainWindow, or the program's, made when missing).
    analyst::WizardScanTarget* MainWindow();

    short m_nStep = 1;
    short m_nStepCount = 3;
    bool m_bScanning = false;  // the wizard's scan is running: no button, no close
    MainWindowSource m_mainWindow;
};
