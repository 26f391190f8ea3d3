/*
 * Shows the user guide in one shared window with contents, index and search beside a page area.
 * The shipped collection is first copied to the user's cache folder and opened there by a help
 * engine, with the shipped file as fallback when copying fails. Links from the contents, index and
 * search results lead to ShowTopic, which loads the page and selects its contents entry. If no
 * guide can be opened, the window still appears, with its tabs disabled and the reason in the page
 * area.
 */
#include "analyst/help/HelpWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtHelp/QHelpContentWidget>
#include <QtHelp/QHelpEngine>
#include <QtHelp/QHelpIndexWidget>
#include <QtHelp/QHelpLink>
#include <QtHelp/QHelpSearchEngine>
#include <QtHelp/QHelpSearchQueryWidget>
#include <QtHelp/QHelpSearchResultWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "analyst/help/Help.h"
#include "platform/DataFiles.h"

namespace help {

// ---- page area ------------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent)
    : QTextBrowser(parent), m_engine(engine) {
    // Pages of the guide are followed here; addresses outside it go to the user's browser.
    setOpenLinks(false);
    // With openLinks off the browser only reports a click. A relative link is resolved against the
    // page being shown, and setSource then loads it through loadResource.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == QLatin1String("qthelp") || link.isRelative()) {
            setSource(source().resolved(link));
        } else {
            QDesktopServices::openUrl(link);
        }
    });
}

// Called for pages and for the images and style sheets in them. Without an engine, or for other
// schemes, the normal lookup applies.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (m_engine && name.scheme() == QLatin1String("qthelp")) {
        return m_engine->fileData(name);
    }
    return QTextBrowser::loadResource(type, name);
}

// ---- the window -----------------------------------------------------------------------------

namespace {

// Becomes null by itself when the window is deleted on closing, which is how Instance knows to
// make a new one.
QPointer<HelpWindow> g_window;

// The folder of the private copy: the user's cache folder.
QString CopyFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        return {};
    }
    return cache + QStringLiteral("/dunmere-analyst/help");
}

// Whether `copy` is the same file as `shipped` was when it was copied: same size, and not older.
bool IsCurrent(const QFileInfo& shipped, const QFileInfo& copy) {
    // A copy stamped with the shipped file's time passes the "not older" test. If a file of the
    // same size but a later time is shipped, the test fails and the guide is copied again.
    return copy.exists() && copy.size() == shipped.size() &&
           copy.lastModified() >= shipped.lastModified();
}

// Copies `from` to `to` through a temporary file renamed over it, so a second program starting at
// the same moment never opens half a file. The copy takes the shipped file's time.
bool CopyOver(const QString& from, const QString& to) {
    const QString temporary = to + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover from an interrupted run would block each
    // later copy.
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary)) {
        return false;
    }
    QFile part(temporary);
    // QFile::copy carries over permissions, so a read-only shipped file would give a copy that
    // cannot be opened for writing below.
    part.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (part.open(QIODevice::ReadWrite)) {
        part.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
        part.close();
    }
    // QFile::rename does not replace an existing file, so the old copy has to go first. If the
    // rename then fails there is no copy, and the caller falls back to the shipped file.
    QFile::remove(to);
    if (!QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

}  // namespace

// Returns the path to open. It is empty only when the shipped collection is missing, and only then
// is `problem` written, if one was given.
QString HelpWindow::PrepareCollection(const QString& shipped, QString* problem) {
    const QFileInfo collection(shipped);
    if (!collection.isFile()) {
        if (problem) {
            *problem = QStringLiteral(
                           "The help file %1 could not be found. Reinstall Dunmere "
                           "Analyst to restore it.")
                           .arg(QDir::toNativeSeparators(collection.absoluteFilePath()));
        }
        return {};
    }
    // The documentation file is expected beside the collection, and both keep their names in the
    // copy folder because a collection refers to its documentation by relative path.
    const QFileInfo documentation(
        collection.dir().filePath(QString::fromLatin1(kDocumentationName)));
    const QString folder = CopyFolder();
    // Without a usable cache folder the guide is opened where it was shipped.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return collection.absoluteFilePath();
    }
    const QDir copies(folder);
    const QFileInfo collectionCopy(copies.filePath(collection.fileName()));
    const QFileInfo documentationCopy(copies.filePath(documentation.fileName()));
    // A missing documentation file does not make the copy stale; the engine's own checks deal with
    // that later.
    const bool current = IsCurrent(collection, collectionCopy) &&
                         (!documentation.exists() || IsCurrent(documentation, documentationCopy));
    // For dunmere.qhc the index folder removed here is .dunmere, next to the copy.
    if (!current) {
        // A new guide: the old search index describes the old pages.
        QDir(copies.filePath(QLatin1Char('.') + collection.completeBaseName())).removeRecursively();
        // Documentation goes first, and a failure there skips the collection. Whichever copy
        // fails, one pair still differs, so the next start tries again.
        if ((documentation.exists() &&
             !CopyOver(documentation.absoluteFilePath(), documentationCopy.absoluteFilePath())) ||
            !CopyOver(collection.absoluteFilePath(), collectionCopy.absoluteFilePath())) {
            return collection.absoluteFilePath();
        }
    }
    return collectionCopy.absoluteFilePath();
}

HelpWindow::HelpWindow(const QString& shippedCollection, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Dunmere Analyst Help"));
    setObjectName(QStringLiteral("frmHelp"));

    m_collectionInUse = PrepareCollection(shippedCollection, &m_problem);
    if (!m_collectionInUse.isEmpty()) {
        m_engine = new QHelpEngine(m_collectionInUse, this);
        m_available = m_engine->setupData();
        // A collection can open correctly and still have no guide registered; that counts as
        // unavailable too.
        if (m_available && m_engine->registeredDocumentations().isEmpty()) {
            m_available = false;
        }
        if (!m_available) {
            // Names the shipped file and not the cached copy, since that is the one a reinstall
            // restores. The engine has no error text when the collection is merely empty, hence
            // the substitute.
            m_problem = QStringLiteral(
                            "The help file %1 could not be read (%2). Reinstall "
                            "Dunmere Analyst to restore it.")
                            .arg(QDir::toNativeSeparators(shippedCollection),
                                 m_engine->error().isEmpty() ? QStringLiteral("no guide in it")
                                                             : m_engine->error());
        }
    }

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tabs = new QTabWidget(splitter);
    // An engine that failed is withheld, so the browser never asks it for data.
    m_browser = new HelpBrowser(m_available ? m_engine : nullptr, splitter);
    m_browser->setObjectName(QStringLiteral("helpPage"));
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    setCentralWidget(splitter);
    BuildPages();

    if (!m_available) {
        ShowProblem();
    }

    // A sensible first size, centred on the screen the program is on.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Takes at most nine tenths of the screen: 1920 by 1040 gives 920 by 680, while 800 by 600
    // gives 720 by 540. The size must be set before the move, which centres by it.
    resize(qMin(920, area.width() * 9 / 10), qMin(680, area.height() * 9 / 10));
    move(area.center() - rect().center());
}

HelpWindow::~HelpWindow() = default;

// The three pages are made even without a guide, because ShowContents and ShowSearch select them
// in either case. Only their contents depend on the engine.
void HelpWindow::BuildPages() {
    m_contentsPage = new QWidget;
    m_indexPage = new QWidget;
    m_searchPage = new QWidget;
    m_contentsPage->setObjectName(QStringLiteral("contentsPage"));
    m_indexPage->setObjectName(QStringLiteral("indexPage"));
    m_searchPage->setObjectName(QStringLiteral("searchPage"));
    m_tabs->addTab(m_contentsPage, QStringLiteral("&Contents"));
    m_tabs->addTab(m_indexPage, QStringLiteral("&Index"));
    m_tabs->addTab(m_searchPage, QStringLiteral("&Search"));
    auto* contentsLayout = new QVBoxLayout(m_contentsPage);
    auto* indexLayout = new QVBoxLayout(m_indexPage);
    auto* searchLayout = new QVBoxLayout(m_searchPage);
    if (!m_available) {
        m_tabs->setEnabled(false);
        return;
    }

    QHelpContentWidget* contents = m_engine->contentWidget();
    contentsLayout->addWidget(contents);
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::ShowTopic);
    // The contents are built in the background, so the top level can be opened only once the model
    // reports that it is ready.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this,
            [contents] { contents->expandToDepth(0); });

    m_indexFilter = new QLineEdit(m_indexPage);
    m_indexFilter->setObjectName(QStringLiteral("indexKeyword"));
    m_indexFilter->setPlaceholderText(QStringLiteral("Type the word you are looking for"));
    QHelpIndexWidget* index = m_engine->indexWidget();
    indexLayout->addWidget(new QLabel(QStringLiteral("&Look for:"), m_indexPage));
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(index);
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(m_indexFilter, &QLineEdit::returnPressed, index,
            &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& document, const QString&) { ShowTopic(document.url); });
    // Sent instead of documentActivated when a keyword has several topics; the first is opened
    // without asking.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& documents, const QString&) {
                if (!documents.isEmpty()) {
                    ShowTopic(documents.first().url);
                }
            });

    QHelpSearchEngine* search = m_engine->searchEngine();
    QHelpSearchQueryWidget* query = search->queryWidget();
    QHelpSearchResultWidget* results = search->resultWidget();
    searchLayout->addWidget(query);
    searchLayout->addWidget(results, 1);
    connect(query, &QHelpSearchQueryWidget::search, search,
            [search, query] { search->search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &HelpWindow::ShowTopic);
    // The index of the words is made in the background the first time the guide is opened (and
    // again when the guide changed); a search given before it is ready waits for it.
    search->scheduleIndexDocumentation();
}

void HelpWindow::ShowProblem() {
    // The message contains a file path and engine text, so it is escaped to keep characters such
    // as & or < from being read as markup.
    m_browser->setHtml(
        QStringLiteral("<h2>Help is not available</h2><p>%1</p>").arg(m_problem.toHtmlEscaped()));
}

// Closing deletes the window, so the next call starts afresh, checking the copy and reading the
// guide again.
HelpWindow* HelpWindow::Instance() {
    if (!g_window) {
        g_window = new HelpWindow(QString::fromStdString(platform::DataFilePath(kCollectionName)));
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return g_window;
}

// Topics missing from the contents tree give an invalid index; the page is still shown and the
// tree keeps its selection.
void HelpWindow::ShowTopic(const QUrl& topic) {
    if (!m_available) {
        ShowProblem();
        return;
    }
    m_browser->setSource(topic);
    if (QHelpContentWidget* contents = m_engine->contentWidget()) {
        const QModelIndex item = contents->indexOf(topic);
        if (item.isValid()) {
            contents->setCurrentIndex(item);
        }
    }
}

// Goes back to the first page even if another topic was open.
void HelpWindow::ShowContents() {
    m_tabs->setCurrentWidget(m_contentsPage);
    if (m_available) {
        ShowTopic(HomeTopic());
        m_engine->contentWidget()->setFocus();
    }
}

void HelpWindow::ShowSearch() {
    m_tabs->setCurrentWidget(m_searchPage);
    if (m_available) {
        QHelpSearchQueryWidget* query = m_engine->searchEngine()->queryWidget();
        query->setSearchInput(QString());
        query->setFocus();
        // An empty source means no topic has been shown yet. Otherwise the page being read stays
        // in place while the user searches.
        if (m_browser->source().isEmpty()) {
            ShowTopic(HomeTopic());
        }
    }
}

}  // namespace help
