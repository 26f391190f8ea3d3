// The scan request and the options panel: what each choice writes to the report control, the
// number fields' checks and refusals, the option frames, the date options, the cluster size, the
// report-column list.

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>

#include <sstream>

#include "analyst/ScanRequest.h"
#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportView.h"

namespace {

using namespace analyst_test;

// The tests set the panel's widgets as a user would, call RequestScan(), which checks them and
// writes them to the report control, and then read the control back. SetUp gives each test a
// window with a folder already selected; tests that run through a table of cases replace it with a
// new one for each case.
class ScanRequestTest : public WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        WriteFile(tree / "a.txt", 10);
        window = NewWindow();
        // A fatal failure here keeps the test body from running, so the tests can rely on a window
        // with a folder.
        ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    }

    // The search settings of the control as one line.
    std::string Settings() {
        // One line for all settings lets a case also show that the fields its search does not use
        // keep their values. Dates and sort settings are added only where they matter, so the
        // other expected lines need not name them.
        quillet::ReportView& r = window->Report();
        std::ostringstream out;
        out << "type=" << r.FileSearchType() << " ext=" << r.FileExtension()
            << " size=" << r.FileSize() << " gt=" << r.FileSizeGreaterThan()
            << " dateType=" << r.FileDateType() << " dateParam=" << r.FileDateParam()
            << " dateValue=" << r.FileDateValue() << " pct=" << r.FileSizePercent();
        // The dates of a between search (the other date searches work out their own range).
        if (r.FileDateParam() == quillet::BetweenDates) {
            out << " from=" << r.FromFileDate() << " to=" << r.ToFileDate();
        }
        // The sort settings, when a request changed them.
        if (r.ReportList().SortKey() != defaultSortKey) {
            // Compared with the key that the window had before the request, so a test that wants
            // this part right has to store defaultSortKey first. The order is a scoped enum and
            // needs the cast to be printed.
            out << " sort=" << r.ReportList().SortKey() << "/"
                << static_cast<int>(r.ReportList().Order());
        }
        return out.str();
    }

    // Picks an entry by its exact text, so the tests do not depend on the order of the list. An
    // unknown text gives index -1 and fails with the text as its message. Choosing the entry that
    // is already current emits no change signal.
    void Choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
    }

    fs::path tree;
    std::unique_ptr<frmMain> window;
    // The sort column of a new window, read before its request; Settings() reports the sort only
    // when it differs from this.
    int defaultSortKey = 0;
};

TEST_F(ScanRequestTest, EachChoiceWritesItsSearchSettings) {
    // 2024-03-01 and 2024-03-31 as the control's dates.
    const double march1 = platform::FromCivil({2024, 3, 1, 0, 0, 0});
    // Both dates are at midnight, which lets the expected line below write them as whole numbers.
    const double march31 = platform::FromCivil({2024, 3, 31, 0, 0, 0});
    struct Case {
        const char* name;
        std::function<void(ScanRequestTest&, frmMain&)> choose;
        std::string expected;
    };
    // The expected lines show the codes. The type is 0 for everything, 1 file type, 2 percentage,
    // 3 size, 4 date and 5 duplicates. The dateParam is 0 for months, 1 for days and 2 for two
    // dates; the dateType is 0 created, 1 last accessed and 2 last modified. With gt=1 the
    // comparison is "at least", which is also what an untouched list gives.
    const std::vector<Case> cases = {
        {"file type, first entry: everything", [](ScanRequestTest&, frmMain&) {},
         "type=0 ext=*.* size=0 gt=0 dateType=0 dateParam=0 dateValue=0 pct=0"},
        {"file type, a type entry: its pattern",
         [](ScanRequestTest& t, frmMain& w) {
             // An entry is the pattern, padding and a type name from the MIME database, so only
             // its start can be searched for.
             const int index = w.cboFileType->findText("*.txt", Qt::MatchStartsWith);
             // Index 0 is the entry for all files, so the match has to lie beyond it; a text not
             // found gives -1 and fails too.
             ASSERT_GT(index, 0);
             w.cboFileType->setCurrentIndex(index);
             (void)t;
         },
         "type=1 ext=*.txt size=0 gt=0 dateType=0 dateParam=0 dateValue=0 pct=0"},
        {"size 0 at least",
         [](ScanRequestTest& t, frmMain& w) { t.Choose(w.cboSearchTypes, "Search by file size"); },
         "type=3 ext= size=0 gt=1 dateType=0 dateParam=0 dateValue=0 pct=0"},
        {"size 2 at most is 2048 bytes",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file size");
             t.Choose(w.cboSizeOp, "at most");
             // The field counts in units of 1024 bytes: 2 becomes 2048, and 1.5 in the next case
             // 1536.
             w.txtSize->setText("2");
         },
         "type=3 ext= size=2048 gt=0 dateType=0 dateParam=0 dateValue=0 pct=0"},
        {"size 1.5 is 1536 bytes",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file size");
             w.txtSize->setText("1.5");
         },
         "type=3 ext= size=1536 gt=1 dateType=0 dateParam=0 dateValue=0 pct=0"},
        {"created in the last 7 days",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             // The days option is already on when the window loads, so this case only fills in the
             // field.
             w.txtDays->setText("7");
         },
         "type=4 ext= size=0 gt=0 dateType=0 dateParam=1 dateValue=7 pct=0"},
        {"1.5 days round to 2 (halves to even)",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             w.txtDays->setText("1.5");
         },
         "type=4 ext= size=0 gt=0 dateType=0 dateParam=1 dateValue=2 pct=0"},
        {"2.5 days round to 2 (halves to even)",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             // Of the two halves this one decides: 1.5 goes to 2 under either rule, but 2.5 would
             // become 3 if halves were rounded up.
             w.txtDays->setText("2.5");
         },
         "type=4 ext= size=0 gt=0 dateType=0 dateParam=1 dateValue=2 pct=0"},
        {"1.4 months round to 1",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             // Days are chosen at load, so a search by months has to switch the option first.
             w.optMonths->setChecked(true);
             w.txtMonths->setText("1.4");
         },
         "type=4 ext= size=0 gt=0 dateType=0 dateParam=0 dateValue=1 pct=0"},
        {"32767.4 days round to 32767",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             // The highest count that is let through: the check applies to the rounded value, so
             // 32767.4 passes as 32767.
             w.txtDays->setText("32767.4");
         },
         "type=4 ext= size=0 gt=0 dateType=0 dateParam=1 dateValue=32767 pct=0"},
        {"last accessed in the last 3 months",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             t.Choose(w.cboDateType, "Last Accessed");
             w.optMonths->setChecked(true);
             w.txtMonths->setText("3");
         },
         "type=4 ext= size=0 gt=0 dateType=1 dateParam=0 dateValue=3 pct=0"},
        {"last modified between two dates: the count keeps its value",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by file date");
             t.Choose(w.cboDateType, "Last Modified");
             // A search between two dates has no count. The 9 put in here must come out again,
             // which shows that the request leaves the old value alone instead of writing 0.
             w.Report().FileDateValue(9);
             w.optBetween->setChecked(true);
             w.txtStartDate->setDate(QDate(2024, 3, 1));
             w.txtEndDate->setDate(QDate(2024, 3, 31));
         },
         "type=4 ext= size=0 gt=0 dateType=2 dateParam=2 dateValue=9 pct=0 from=" +
             std::to_string(static_cast<int>(march1)) +
             " to=" + std::to_string(static_cast<int>(march31)) + ""},
        {"5 percent at least",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by percentage of drive");
             w.txtPercentage->setText("5");
         },
         "type=2 ext= size=0 gt=1 dateType=0 dateParam=0 dateValue=0 pct=5"},
        {"0.25 percent at most",
         [](ScanRequestTest& t, frmMain& w) {
             t.Choose(w.cboSearchTypes, "Search by percentage of drive");
             t.Choose(w.cboPercentage, "at most");
             // A percentage is kept with its fraction; it is not rounded as day and month counts
             // are.
             w.txtPercentage->setText("0.25");
         },
         "type=2 ext= size=0 gt=0 dateType=0 dateParam=0 dateValue=0 pct=0.25"},
        {"duplicates: sorted by the second column, ascending",
         [](ScanRequestTest& t, frmMain& w) {
             // Set to descending beforehand, so that the 0 after the slash proves that the request
             // itself sets the order to ascending.
             w.Report().ReportList().Order(quillet::SortOrder::Descending);
             t.Choose(w.cboSearchTypes, "Search for duplicates");
         },
         "type=5 ext=*.* size=0 gt=0 dateType=0 dateParam=0 dateValue=0 pct=0 sort=1/0"},
    };
    for (const Case& c : cases) {
        // A new window for each case, since settings and the sort stay in the control from one
        // request to the next.
        window = NewWindow();
        // Has to be read before RequestScan(), which changes the key for a duplicate search.
        defaultSortKey = window->Report().ReportList().SortKey();
        ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
        c.choose(*this, *window);
        window->RequestScan();
        EXPECT_EQ(Settings(), c.expected) << c.name;
        EXPECT_EQ(window->CurrentTab(), 2) << c.name;
        EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed.")) << c.name;
        // The boxes are not cleared between cases, so this holds only if no case up to here has
        // raised one.
        EXPECT_TRUE(host.boxes.empty()) << c.name;
    }
}

// A search for duplicates sorts by the second column, key 1. The later search by size neither sets
// a sort of its own nor brings the old one back.
TEST_F(ScanRequestTest, TheSortOfADuplicateSearchStaysForLaterRequests) {
    Choose(window->cboSearchTypes, "Search for duplicates");
    window->RequestScan();
    Choose(window->cboSearchTypes, "Search by file size");
    window->RequestScan();
    EXPECT_EQ(window->Report().ReportList().SortKey(), 1);
}

TEST_F(ScanRequestTest, NumberFieldsWarnWhileTyping) {
    struct Case {
        const char* name;
        // A pointer to a member names the field without needing a window, so the table can hold
        // it; it is applied to the window in the loop.
        QLineEdit* frmMain::*field;
        const char* text;
        const char* message;  // nullptr: no message
    };
    const std::vector<Case> cases = {
        {"size with a letter after digits", &frmMain::txtSize, "12a",
         "Please enter a numeric value in the size field."},
        {"size emptied", &frmMain::txtSize, "", nullptr},
        {"size blank", &frmMain::txtSize, "   ", nullptr},
        {"size with groups", &frmMain::txtSize, "1,024.5", nullptr},
        {"percentage", &frmMain::txtPercentage, "x",
         "Please enter a numeric value in the percentage field."},
        {"percentage number", &frmMain::txtPercentage, " 2.5 ", nullptr},
        {"months", &frmMain::txtMonths, "3 months",
         "Please enter a numeric value in the months field."},
        {"days are not checked", &frmMain::txtDays, "many", nullptr},
    };
    window->optMonths->setChecked(true);
    for (const Case& c : cases) {
        QLineEdit* field = (*window).*(c.field);
        // Only the fields of the chosen date option are enabled, so the days field would be
        // disabled here. Each field is put into the state in which a user can type.
        field->setEnabled(true);
        // A line edit signals a change only when its text differs, so a known "1" comes first;
        // without it, emptying an already empty field would test nothing. Boxes from this step are
        // cleared before the text under test is set.
        field->setText("1");
        host.boxes.clear();
        field->setText(c.text);
        if (c.message) {
            ASSERT_EQ(host.boxes.size(), 1u) << c.name;
            EXPECT_EQ(host.boxes[0].text, c.message) << c.name;
            EXPECT_EQ(host.boxes[0].style, platform::mb::kCritical) << c.name;
            EXPECT_EQ(host.boxes[0].caption, "Dunmere Analyst");
            EXPECT_EQ(field->text(), QString::fromLatin1(c.text)) << "the text stays as typed";
        } else {
            EXPECT_TRUE(host.boxes.empty()) << c.name;
        }
    }
}

// Typing only warns, but a request refuses to start. It also checks what typing does not, the days
// field, and the range after rounding.
TEST_F(ScanRequestTest, ARequestWithABadNumberIsRefusedAndAnEmptyOneReadsZero) {
    struct Case {
        const char* name;
        const char* searchType;
        std::function<void(frmMain&)> fill;
        const char* refusal;  // nullptr: the scan runs
    };
    // Counts of days and months must lie from 0 to 32767 once rounded. So 32767.5 is refused
    // because it becomes 32768, and -0.6 because it becomes -1, while 1.5 months is accepted as 2.
    // An empty field counts as 0 and is no error.
    const std::vector<Case> cases = {
        {"size not a number", "Search by file size", [](frmMain& w) { w.txtSize->setText("ab"); },
         "Please enter a numeric value in the size field."},
        {"size empty reads 0", "Search by file size", [](frmMain& w) { w.txtSize->setText(""); },
         nullptr},
        {"percentage not a number", "Search by percentage of drive",
         [](frmMain& w) { w.txtPercentage->setText("5%"); },
         "Please enter a numeric value in the percentage field."},
        {"days not a number", "Search by file date", [](frmMain& w) { w.txtDays->setText("week"); },
         "Please enter a numeric value in the days field."},
        {"days past 32767", "Search by file date", [](frmMain& w) { w.txtDays->setText("40000"); },
         "Please enter a numeric value in the days field."},
        {"days negative", "Search by file date", [](frmMain& w) { w.txtDays->setText("-1"); },
         "Please enter a numeric value in the days field."},
        {"days 32767", "Search by file date", [](frmMain& w) { w.txtDays->setText("32767"); },
         nullptr},
        {"days 32767.5 round past 32767", "Search by file date",
         [](frmMain& w) { w.txtDays->setText("32767.5"); },
         "Please enter a numeric value in the days field."},
        {"days -0.6 round below 0", "Search by file date",
         [](frmMain& w) { w.txtDays->setText("-0.6"); },
         "Please enter a numeric value in the days field."},
        {"months 1.5 accepted", "Search by file date",
         [](frmMain& w) {
             w.optMonths->setChecked(true);
             w.txtMonths->setText("1.5");
         },
         nullptr},
        {"months past 32767", "Search by file date",
         [](frmMain& w) {
             w.optMonths->setChecked(true);
             w.txtMonths->setText("99999");
         },
         "Please enter a numeric value in the months field."},
        {"months empty reads 0", "Search by file date",
         [](frmMain& w) { w.optMonths->setChecked(true); }, nullptr},
    };
    for (const Case& c : cases) {
        window = NewWindow();
        ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
        Choose(window->cboSearchTypes, c.searchType);
        c.fill(*window);
        // Filling in a bad number already warns while typing. Those boxes are dropped here, so the
        // ones checked below come from the request.
        host.boxes.clear();
        window->RequestScan();
        if (c.refusal) {
            ASSERT_FALSE(host.boxes.empty()) << c.name;
            EXPECT_EQ(host.boxes.back().text, c.refusal) << c.name;
            // The new window starts with a search for everything, and a refused request must not
            // have written the chosen type over it.
            EXPECT_EQ(window->Report().FileSearchType(), quillet::SearchForEverything) << c.name;
            EXPECT_EQ(window->CurrentTab(), 1) << c.name << ": no scan started";
            // The column list is enabled by a scan, so its being disabled is a further sign that
            // none ran.
            EXPECT_FALSE(window->lstFields->isEnabled()) << c.name;
        } else {
            EXPECT_TRUE(host.boxes.empty()) << c.name;
            EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed.")) << c.name;
            // This is the point of the case with the empty size field; the date cases leave the
            // size at 0 anyway.
            EXPECT_EQ(window->Report().FileSize(), 0) << c.name;
        }
    }
}

// Each of the five choices is checked against all five frames, so a frame that stays visible from
// the choice before is found as well.
TEST_F(ScanRequestTest, SearchTypeShowsItsOwnFrame) {
    const std::vector<std::pair<QString, QFrame* frmMain::*>> cases = {
        {"Search by file type", &frmMain::frFileTypes},
        {"Search by file size", &frmMain::frFileSize},
        {"Search by file date", &frmMain::frFileDate},
        {"Search by percentage of drive", &frmMain::frPercentage},
        {"Search for duplicates", &frmMain::frDups},
    };
    for (const auto& [type, shown] : cases) {
        Choose(window->cboSearchTypes, type);
        for (const auto& [other, frame] : cases) {
            // The window is never shown here, so isVisible() would be false for every frame;
            // isVisibleTo() tells whether the frame would appear if the window did.
            EXPECT_EQ(((*window).*frame)->isVisibleTo(window.get()), frame == shown)
                << type.toStdString() << " / " << other.toStdString();
        }
    }
}

TEST_F(ScanRequestTest, OptionListsHoldTheirEntries) {
    auto entries = [](QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts.push_back(list->itemText(i));
        }
        return texts;
    };
    EXPECT_EQ(entries(window->cboSearchTypes),
              QStringList({"Search by file type", "Search by file size", "Search by file date",
                           "Search by percentage of drive", "Search for duplicates"}));
    EXPECT_EQ(entries(window->cboSizeOp), QStringList({"at least", "at most"}));
    EXPECT_EQ(entries(window->cboPercentage), QStringList({"at least", "at most"}));
    EXPECT_EQ(entries(window->cboDateType),
              QStringList({"Created", "Last Accessed", "Last Modified"}));
    EXPECT_EQ(
        entries(window->cboClusterSize),
        QStringList({".5 KB", "2 KB", "4 KB", "8 KB", "16 KB", "32 KB", "As stored on disk"}));
    EXPECT_EQ(window->cboFileType->itemText(0), QStringLiteral("(All Files and Folders) "));
    // The list is filled from the MIME database, so only a lower bound can be given.
    EXPECT_GT(window->cboFileType->count(), 50);
    EXPECT_EQ(window->txtSize->text(), "0");
    EXPECT_EQ(window->txtPercentage->text(), "0");
    EXPECT_EQ(window->txtStartDate->date(), QDate::currentDate());
    EXPECT_EQ(window->txtEndDate->date(), QDate::currentDate());
    QStringList fields;
    // Writes each row as its name with "+" for checked or "-" for unchecked, so one comparison
    // covers names, order and ticks. The row number is also the report column's index, which the
    // column width test relies on.
    for (int i = 0; i < window->lstFields->count(); ++i) {
        fields.push_back(window->lstFields->item(i)->text() +
                         (window->lstFields->item(i)->checkState() == Qt::Checked ? "+" : "-"));
    }
    EXPECT_EQ(fields, QStringList({"Name+", "Alternate Name-", "Folders-", "Files-", "Size+",
                                   "Allocated+", "Lost+", "% of Folder+", "Type+", "Parent-",
                                   "Created+", "Accessed+", "Modified+", "Attributes+"}));
    EXPECT_EQ(window->lstFields->currentRow(), 0);
}

TEST_F(ScanRequestTest, ClusterSizeChoiceWritesItsBytes) {
    // The size ".5 KB" comes last, so the control stands at 512 bytes when "As stored on disk" is
    // chosen below.
    const std::vector<std::pair<QString, int>> cases = {{"2 KB", 2048},   {"4 KB", 4096},
                                                        {"8 KB", 8192},   {"16 KB", 16384},
                                                        {"32 KB", 32768}, {".5 KB", 512}};
    for (const auto& [text, bytes] : cases) {
        Choose(window->cboClusterSize, text);
        EXPECT_EQ(window->Report().ClusterSize(), bytes) << text.toStdString();
        EXPECT_FALSE(window->Report().AllocationAsStored()) << text.toStdString();
    }
    // "As stored on disk" takes the space as stored and leaves the cluster size as it was; a
    // size chosen afterwards turns it off again.
    Choose(window->cboClusterSize, "As stored on disk");
    EXPECT_TRUE(window->Report().AllocationAsStored());
    EXPECT_EQ(window->Report().ClusterSize(), 512);
    Choose(window->cboClusterSize, "4 KB");
    EXPECT_FALSE(window->Report().AllocationAsStored());
    EXPECT_EQ(window->Report().ClusterSize(), 4096);
}

// Exactly one of the three options has its fields enabled. Switching away from an option empties
// its count field, so no hidden number is left behind.
TEST_F(ScanRequestTest, DateOptionsEnableTheirFieldsAndEmptyTheOthers) {
    struct State {
        bool months, days, pickers;
        QString monthsText, daysText;
    };
    auto state = [&] {
        return State{window->txtMonths->isEnabled(), window->txtDays->isEnabled(),
                     window->txtStartDate->isEnabled() && window->txtEndDate->isEnabled(),
                     window->txtMonths->text(), window->txtDays->text()};
    };
    // At load: days.
    State s = state();
    EXPECT_TRUE(!s.months && s.days && !s.pickers);
    EXPECT_TRUE(s.monthsText.isEmpty() && s.daysText.isEmpty());

    // Filled in before the switch, so that the emptying can be seen.
    window->txtDays->setText("5");
    window->optMonths->setChecked(true);
    s = state();
    EXPECT_TRUE(s.months && !s.days && !s.pickers);
    EXPECT_TRUE(s.daysText.isEmpty());
    window->txtMonths->setText("2");
    window->optBetween->setChecked(true);
    s = state();
    EXPECT_TRUE(!s.months && !s.days && s.pickers);
    EXPECT_TRUE(s.monthsText.isEmpty() && s.daysText.isEmpty());
    window->optDays->setChecked(true);
    s = state();
    EXPECT_TRUE(!s.months && s.days && !s.pickers);
    // Going back to days does not bring the earlier 5 back.
    EXPECT_TRUE(s.daysText.isEmpty());
}

TEST_F(ScanRequestTest, ReportColumnListSwitchesColumnWidths) {
    quillet::ReportTable& list = window->Report().ReportList();
    // The column list can be used only after a scan, so one is run first.
    window->RequestScan();
    ASSERT_TRUE(window->lstFields->isEnabled());
    // Row 4 is "Size", which is also column 4 of the report.
    QListWidgetItem* size = window->lstFields->item(4);
    // An unusual width, set so that the 1200 below shows that ticking a column again gives it a
    // fixed width and not the one it had before it was hidden.
    list.SetColumnWidth(4, 777);
    size->setCheckState(Qt::Unchecked);
    // A hidden column stays in the table with a width of 0, so the indexes of the others do not
    // move.
    EXPECT_EQ(list.Column(4).width, 0);
    size->setCheckState(Qt::Checked);
    EXPECT_EQ(list.Column(4).width, 1200);
    // Row 9, "Parent", is unticked from the start, so this covers a column that has not been shown
    // before.
    window->lstFields->item(9)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.Column(9).width, 1200);
}

}  // namespace
