#pragma once
// The Help menu's pieces for the main window and the wizard: the user guide in its help window,
// the about box, the maker's web page. The guide is the help collection "dunmere.qhc" shipped
// beside the program (platform::DataFilePath); a missing collection is reported by the help
// window itself, in its page area.

#include <QtCore/QString>
#include <QtCore/QUrl>

class QWidget;

namespace help {

// The maker's home page, opened by Help > "Tarnwell on the &Web..." > "&Tarnwell Home Page".
inline constexpr const char* kHomePage = "https://www.tarnwell.example/";

// The shipped help collection and its documentation file, by their names in the data folder.
inline constexpr const char* kCollectionName = "dunmere.qhc";
inline constexpr const char* kDocumentationName = "dunmere.qch";

// The guide's first page, shown by the contents and by the "&Help" buttons.
QUrl HomeTopic();

// Help > "&Contents": the help window on its contents, showing the guide's first page.
void ShowContents(QWidget* parent);

// Help > "&Search For Help On...": the help window on its search, with an empty keyword.
void ShowSearch(QWidget* parent);

// The "&Help" buttons of the about box and the wizard's About page: the help file itself, opened
// on its first page.
void ShowHelpFile(QWidget* parent);

// Help > "&About ": the about box, modal, owned by `owner`, centred on it.
void ShowAbout(QWidget* owner);

// Help > "Tarnwell on the &Web..." > "&Tarnwell Home Page": the maker's page in the user's web
// browser. False when no browser could be asked to open it.
bool OpenHomePage();

}  // namespace help
