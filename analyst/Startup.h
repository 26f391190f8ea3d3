#pragma once
// The program's start: which window the user sees first, and the version text every caption
// shows. analyst/main.cpp only calls Main.

#include <QtCore/QString>

#include <string>

class QWidget;

// The product's version text as installed ("Version" in the product's settings key).
extern std::string g_szVersion;

namespace analyst {

// Reads "Version" and "Wizard" from the product's settings and opens the first window: the main
// window when "Wizard" reads "No", else the scan wizard. `folder`, when not empty, is selected in
// the main window's folder tree. Returns the window shown (owned by the caller; it deletes itself
// when closed only if the caller asks for it).
QWidget* ShowFirstWindow(const QString& folder);

}  // namespace analyst

// The program: `dunmere-analyst [FOLDER]`. Returns the exit status.
int Main(int argc, char** argv);
