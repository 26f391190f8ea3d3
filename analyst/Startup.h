#pragma once
// The program's start: which window the user sees first, and the version text every caption
// shows. analyst/main.cpp only calls Main.

#include <QtCore/QString>

#include <string>

class QWidget;

namespace quillet {
class QtHost;
}
namespace analyst {
class WizardScanTarget;
}

// The product's version text as installed ("Version" in the product's settings key).
extern std::string g_szVersion;

namespace analyst {

// Makes the product key with "Version" (this program's version) and "Company", as the installation
// step makes it, when the key is missing from the settings store; a key that exists is left as it
// is. True when the key was made.
bool MakeProductKeyWhenMissing();

// Makes the product key when it is missing (MakeProductKeyWhenMissing), reads "Version" and
// "Wizard" from the product's settings and opens the first window: the main window when "Wizard"
// reads "No", else the scan wizard. `folder`, when not empty, is selected in the main window's
// folder tree. Returns the window shown (owned by the caller; it deletes itself when closed only if
// the caller asks for it).
QWidget* ShowFirstWindow(const QString& folder);

// The main window for the scan wizard: the program's main window when one is open, else a new
// one, deleted when closed, that starts at `folder` when it is not empty. Not shown.
WizardScanTarget* FindOrMakeMainWindow(const QString& folder);

// Names the application for its settings. No display name is set: Qt would append it to every
// window caption, and the captions are the program's own texts exactly.
void NameApplication();

// The start as Main makes it: the first window (ShowFirstWindow), deleted when closed, and the
// window `host`'s message boxes go to while it is open. Returns that window.
QWidget* StartFirstWindow(quillet::QtHost& host, const QString& folder);

}  // namespace analyst

// The program: `dunmere-analyst [FOLDER]`. Returns the exit status.
int Main(int argc, char** argv);
