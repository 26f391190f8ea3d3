/*
 * Tests the help window against the real shipped collection, and against missing, broken and
 * altered ones. The fixture points the cache folder at a temporary place before a window is made,
 * so that copies and search indexes do not carry over between tests. The help engine fills its
 * contents, index and search data in the background, so tests wait for a model or a signal before
 * they look at results. The last tests go through the free functions behind the menu instead of a
 * window of their own.
 */
#include "analyst/help/HelpWindow.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtHelp/QHelpContentWidget>
#include <QtHelp/QHelpEngine>
#include <QtHelp/QHelpIndexWidget>
#include <QtHelp/QHelpLink>
#include <QtHelp/QHelpSearchEngine>
#include <QtHelp/QHelpSearchQueryWidget>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include <functional>

#include "analyst/help/Help.h"
#include "analyst/help/tests/Grab.h"
#include "analyst/help/tests/TestStore.h"
#include "platform/DataFiles.h"

namespace {

using testsupport::TempFolder;

QString Shipped() {
    return QString::fromStdString(platform::DataFilePath(help::kCollectionName));
}

// Each test keeps its copies of the collection in a cache folder of its own.
class HelpWindowTest : public ::testing::Test {
  protected:
    // Qt reads this variable for the cache location on Unix desktops, so it must be set before
    // PrepareCollection runs, be it directly or through the window's constructor.
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(m_cache.Path().string()));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    TempFolder m_cache;
};

// Waits (bounded) until `ready` holds, letting the window's background work finish.
bool WaitFor(const std::function<bool()>& ready) {
    // At most 600 rounds of 50 ms, about 30 seconds. qWait keeps the event loop running, without
    // which queued signals from the engine would not arrive.
    for (int i = 0; i < 600 && !ready(); ++i) {
        QTest::qWait(50);
    }
    // Asked once more, so a condition that comes true during the last wait still counts.
    return ready();
}

// Walks the tree depth first and adds each entry before its children. An invalid index stands for
// the root, so a call with {} collects the whole contents.
void CollectTopics(QHelpContentModel* model, const QModelIndex& parent, QList<QUrl>& topics) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        topics.push_back(model->contentItemAt(index)->url());
        CollectTopics(model, index, topics);
    }
}

TEST_F(HelpWindowTest, OpensOnItsContentsWithTheFirstPage) {
    help::HelpWindow window(Shipped());
    ASSERT_TRUE(window.IsAvailable()) << window.ProblemText().toStdString();
    window.ShowContents();
    window.show();
    QHelpContentModel* model = window.Engine()->contentModel();
    // The contents model is filled asynchronously and can still be empty just after the window
    // opens.
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() > 0; }));

    EXPECT_EQ(window.Tabs()->currentWidget(), window.ContentsPage());
    EXPECT_EQ(window.Browser()->source(), help::HomeTopic());
    EXPECT_EQ(window.Browser()->documentTitle(), "Dunmere Analyst Help");

    // Every topic of the contents is a page of the guide with a heading.
    QList<QUrl> topics;
    CollectTopics(model, {}, topics);
    // Guards the loop below, which would pass without checking anything if the list were empty.
    EXPECT_GE(topics.size(), 20);
    for (const QUrl& topic : topics) {
        SCOPED_TRACE(topic.toString().toStdString());
        const QByteArray page = window.Engine()->fileData(topic);
        EXPECT_TRUE(page.contains("<h1>"));
    }
    // The window's copy of the collection is in the user's cache, not the shipped one.
    EXPECT_TRUE(
        window.CollectionInUse().startsWith(QString::fromStdString(m_cache.Path().string())));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    testsupport::SaveGrab(&window, QStringLiteral("HelpContents"));
}

TEST_F(HelpWindowTest, SearchOpensWithAnEmptyKeywordAndFindsPages) {
    help::HelpWindow window(Shipped());
    ASSERT_TRUE(window.IsAvailable());
    QHelpSearchEngine* search = window.Engine()->searchEngine();
    // A spy counts only signals emitted after it was made, so it has to exist before ShowSearch;
    // otherwise an early end of indexing could be missed and the wait below would run out.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    QHelpSearchQueryWidget* query = search->queryWidget();
    // Text put in beforehand makes the later check meaningful: an empty input then proves that
    // ShowSearch cleared it.
    query->setSearchInput(QStringLiteral("left over"));

    window.ShowSearch();
    window.show();
    EXPECT_EQ(window.Tabs()->currentWidget(), window.SearchPage());
    EXPECT_EQ(query->searchInput(), QString());
    EXPECT_EQ(window.Browser()->source(), help::HomeTopic());

    // The search reads the index, so a query sent before indexing has finished could miss pages.
    ASSERT_TRUE(WaitFor([&] { return indexed.count() > 0; }));
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    query->setSearchInput(QStringLiteral("slack"));
    // Emits the query widget's own signal, as its search button does, so the window's handling of
    // it is tested too.
    emit query->search();
    ASSERT_TRUE(WaitFor([&] { return searched.count() > 0; }));
    const QList<QHelpSearchResult> results = search->searchResults(0, search->searchResultCount());
    // The page may come at any rank; it is enough that it is among the results.
    bool clusters = false;
    for (const QHelpSearchResult& result : results) {
        clusters = clusters || result.url().path().endsWith(QLatin1String("clusters.html"));
    }
    EXPECT_TRUE(clusters);
    QApplication::processEvents();
    testsupport::SaveGrab(&window, QStringLiteral("HelpSearch"));
}

TEST_F(HelpWindowTest, IndexKeywordsLeadToTheirPages) {
    help::HelpWindow window(Shipped());
    ASSERT_TRUE(window.IsAvailable());
    QHelpIndexModel* index = window.Engine()->indexModel();
    ASSERT_TRUE(WaitFor([&] { return index->rowCount() > 0; }));
    window.Tabs()->setCurrentWidget(window.IndexPage());
    // Filtering narrows the list and makes a matching keyword current; activating that one then
    // has to bring its page into the browser.
    window.Engine()->indexWidget()->filterIndices(QStringLiteral("lost space"));
    window.Engine()->indexWidget()->activateCurrentItem();
    EXPECT_TRUE(window.Browser()->source().path().endsWith(QLatin1String("clusters.html")));
}

// Both Show calls come after the failed opening and must leave the problem page in place, so the
// text is read only after them.
TEST_F(HelpWindowTest, AMissingCollectionIsReportedInTheWindow) {
    TempFolder empty;
    const QString missing = QString::fromStdString((empty.Path() / "dunmere.qhc").string());
    help::HelpWindow window(missing);
    EXPECT_FALSE(window.IsAvailable());
    window.ShowContents();
    window.ShowSearch();
    const QString shown = window.Browser()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Help is not available")));
    EXPECT_TRUE(shown.contains(missing));
    EXPECT_FALSE(window.Tabs()->isEnabled());
    window.show();
    QApplication::processEvents();
    testsupport::SaveGrab(&window, QStringLiteral("HelpMissing"));
}

// Here the file exists but its content is no collection, so the failure comes from reading it and
// is worded differently from a missing file.
TEST_F(HelpWindowTest, AnUnreadableCollectionIsReportedInTheWindow) {
    TempFolder folder;
    const QString broken = QString::fromStdString((folder.Path() / "dunmere.qhc").string());
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a help collection");
    file.close();
    help::HelpWindow window(broken);
    EXPECT_FALSE(window.IsAvailable());
    EXPECT_TRUE(window.Browser()->toPlainText().contains(QStringLiteral("could not be read")));
}

// Works on a private copy of the shipped files, because the test changes the documentation file
// later on.
TEST_F(HelpWindowTest, TheCopyFollowsTheShippedCollection) {
    TempFolder shippedFolder;
    const QDir shipped(QString::fromStdString(shippedFolder.Path().string()));
    const QFileInfo original(Shipped());
    for (const char* name : {help::kCollectionName, help::kDocumentationName}) {
        ASSERT_TRUE(QFile::copy(original.dir().filePath(name), shipped.filePath(name)));
    }
    QString problem;
    const QString copy =
        help::HelpWindow::PrepareCollection(shipped.filePath(help::kCollectionName), &problem);
    ASSERT_FALSE(copy.isEmpty());
    // PrepareCollection falls back to the shipped path when it cannot copy; a different path shows
    // that a copy was really made.
    EXPECT_NE(copy, shipped.filePath(help::kCollectionName));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(copy).dir().filePath(help::kDocumentationName)));

    // A new shipped guide (other size) replaces the copy and its old search index.
    const QString indexFolder = QFileInfo(copy).dir().filePath(QStringLiteral(".dunmere"));
    // An empty folder made by hand takes the place of a search index built for the old guide.
    ASSERT_TRUE(QDir().mkpath(indexFolder));
    QFile grown(shipped.filePath(help::kDocumentationName));
    ASSERT_TRUE(grown.open(QIODevice::Append));
    // Four more bytes change the file's size, which is enough for the copy to count as outdated.
    grown.write("more");
    grown.close();
    // The path stays the same although the files behind it are renewed.
    EXPECT_EQ(
        help::HelpWindow::PrepareCollection(shipped.filePath(help::kCollectionName), &problem),
        copy);
    EXPECT_EQ(QFileInfo(QFileInfo(copy).dir().filePath(help::kDocumentationName)).size(),
              QFileInfo(grown).size());
    EXPECT_FALSE(QFileInfo::exists(indexFolder));
}

// QDesktopServices calls its handler as a slot by name, so the recorder must be a QObject;
// declaring it in a source file is why the moc output is included at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(HelpWindowTest, HomePageGoesToTheBrowser) {
    UrlRecorder recorder;
    // While this handler is set, https addresses go to the recorder and no browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    EXPECT_TRUE(help::OpenHomePage());
    // Removed before the assertion, which can leave the test early; the handler must not outlive
    // the local recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://www.tarnwell.example/")));
}

TEST_F(HelpWindowTest, MenuEntriesShareOneWindow) {
    help::ShowContents(nullptr);
    help::HelpWindow* first = help::HelpWindow::Instance();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Tabs()->currentWidget(), first->ContentsPage());
    help::ShowSearch(nullptr);
    EXPECT_EQ(help::HelpWindow::Instance(), first);
    EXPECT_EQ(first->Tabs()->currentWidget(), first->SearchPage());
    // The search tab is in front at this point, so the checks below show that ShowHelpFile itself
    // switches back to the contents and the first page.
    help::ShowHelpFile(nullptr);
    EXPECT_EQ(first->Tabs()->currentWidget(), first->ContentsPage());
    EXPECT_EQ(first->Browser()->source(), help::HomeTopic());
    // The window deletes itself when closed, so `first` must not be used after this, and a later
    // call to Instance makes a new one.
    first->close();
}

}  // namespace

#include "HelpWindowTest.moc"
