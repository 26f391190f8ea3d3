#pragma once
// The help window: the user guide from the shipped help collection, with its contents, its index
// and a full-text search on the left and the page on the right. One window serves the whole
// program; the Help menu and the "&Help" buttons bring it up on the part they ask for.
//
// The collection is opened from a private copy in the user's cache folder, because the help
// engine writes beside the collection (its search index, its settings) and an installed data
// folder is not writable. A missing or unreadable collection leaves the window up with a page
// that says so.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTextBrowser>

class QHelpEngine;
class QLineEdit;
class QTabWidget;

namespace help {

// The page area: reads the guide's pages and pictures out of the help engine.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    HelpBrowser(QHelpEngine* engine, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QHelpEngine* m_engine;  // not owned; null when no collection could be opened
};

class HelpWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Opens the shipped collection at `shippedCollection` (see PrepareCollection).
    explicit HelpWindow(const QString& shippedCollection, QWidget* parent = nullptr);
    ~HelpWindow() override;

    // The one window of the program, made on first use from the shipped collection in the data
    // folder; it deletes itself when closed and is made again on the next call.
    static HelpWindow* Instance();

    // The contents on the left and the guide's first page on the right.
    void ShowContents();
    // The full-text search on the left with an empty keyword, ready for typing.
    void ShowSearch();
    // The page `topic` (a qthelp: address of the guide).
    void ShowTopic(const QUrl& topic);

    // Whether the collection could be opened; when not, the page area says why.
    bool IsAvailable() const { return m_available; }
    QString ProblemText() const { return m_problem; }
    QString CollectionInUse() const { return m_collectionInUse; }

    // Parts of the window, for the menu's callers and for tests.
    QHelpEngine* Engine() const { return m_engine; }
    QTabWidget* Tabs() const { return m_tabs; }
    HelpBrowser* Browser() const { return m_browser; }
    QWidget* ContentsPage() const { return m_contentsPage; }
    QWidget* IndexPage() const { return m_indexPage; }
    QWidget* SearchPage() const { return m_searchPage; }

    // Makes the copy of `shipped` (and of the documentation file beside it) in the user's cache
    // folder current, and gives its path; "" with `problem` set when the shipped collection is
    // missing. When no copy can be made the shipped collection itself is given.
    static QString PrepareCollection(const QString& shipped, QString* problem);

  private:
    void BuildPages();
    void ShowProblem();

    QHelpEngine* m_engine = nullptr;
    QTabWidget* m_tabs = nullptr;
    HelpBrowser* m_browser = nullptr;
    QWidget* m_contentsPage = nullptr;
    QWidget* m_indexPage = nullptr;
    QWidget* m_searchPage = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    bool m_available = false;
    QString m_problem;
    QString m_collectionInUse;
};

}  // namespace help
