#pragma once
// What the scan wizard may do with the main window, and nothing more: show it, select a folder in
// a window made for the wizard, see whether a scan runs, and scan into its report. The main window
// implements it (frmMain); the wizard knows the main window only through it, so the wizard never
// writes the main window's controls and the window's state after a scan is decided in one place
// (frmMain::ShowScanEnded).

class QString;
class QWidget;

namespace analyst {

class WizardScanTarget {
  public:
    virtual ~WizardScanTarget() = default;

    // The window itself: to show it, and to notice when it has gone.
    virtual QWidget* Window() = 0;
    // True while a scan runs in the window's report control (the wizard then starts none).
    virtual bool IsScanning() = 0;
    // Selects `path` in the window's folder tree; false when the tree does not hold it.
    virtual bool SelectFolder(const QString& path) = 0;
    // The wizard's scan: selects the "Report" page and scans `path` with whatever search settings
    // the report control holds (no search properties written, no network-share check). The window
    // afterwards is as after its own scan, except that the Drive Report menu item and its command
    // stay as they were and the ask-to-save flag is not set.
    virtual void RunWizardScan(const QString& path) = 0;

  protected:
    WizardScanTarget() = default;
    WizardScanTarget(const WizardScanTarget&) = default;
    WizardScanTarget& operator=(const WizardScanTarget&) = default;
};

}  // namespace analyst
