// The "Scan Options" page of the main window: search type and its option frames, cluster size,
// the report-column list, the file-type list, the date options, the checks on number fields, and
// the scan's scope (excluded names, staying on one file system).

#include <QtCore/QDate>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>

#include <array>
#include <utility>

#include "analyst/FileTypeCache.h"
#include "analyst/FileTypes.h"
#include "analyst/ScanRequest.h"
#include "analyst/ScanScopeOptions.h"
#include "analyst/Twips.h"
#include "analyst/frmMain.h"
#include "platform/Host.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

// One row of the cluster list. The text is both what the list shows and the key
// OnClusterSizeChange looks up again, so each text must be unique; the bytes are what the report
// is given.
struct ClusterEntry {
    const char* text;
    std::int32_t bytes;
};
// The order matters beyond looks. PreselectClusterSize and RestoreSettings take a size's position
// in quillet::kClusterSizes and use it directly as an index into the list filled from here, so
// both tables must hold the same sizes in the same order.
constexpr ClusterEntry kClusterSizes[] = {
    {".5 KB", 512}, {"2 KB", 2048},   {"4 KB", 4096},
    {"8 KB", 8192}, {"16 KB", 16384}, {"32 KB", 32768},
};
// The last entry of the list: allocated space as the file system stores it (the cluster size
// stays what it was and is not used).
constexpr const char* kAsStoredEntry = "As stored on disk";

// One row of the field list: its text and whether it starts ticked. The tick is only the starting
// state of the row and sets no column width.
struct FieldEntry {
    const char* text;
    bool checked;
};
// The row number is the report's column number: OnFieldCheck passes the row straight to
// SetColumnWidth, and RestoreSettings reads them the same way. "Size" is row 4 and so stands for
// column 4. Inserting or moving a row here without the same change to the report's columns would
// make the ticks act on the wrong ones.
constexpr FieldEntry kFields[] = {
    {"Name", true},     {"Alternate Name", false}, {"Folders", false}, {"Files", false},
    {"Size", true},     {"Allocated", true},       {"Lost", true},     {"% of Folder", true},
    {"Type", true},     {"Parent", false},         {"Created", true},  {"Accessed", true},
    {"Modified", true}, {"Attributes", true},
};

// A control of the panel, made with `arguments` and named `name` (tests and the layout find it
// by its name).
template <typename Control, typename... Arguments>
Control* Named(const char* name, Arguments&&... arguments) {
    // The parent passed among the arguments owns the control, as usual in Qt, so the callers keep
    // plain pointers and delete nothing.
    auto* control = new Control(std::forward<Arguments>(arguments)...);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QLabel* NewLabel(const QString& text, QWidget* parent, const char* name) {
    return Named<QLabel>(name, text, parent);
}

QComboBox* NewList(QWidget* parent, const char* name) {
    auto* list = Named<QComboBox>(name, parent);
    // With no free typing, the current text is one of the added entries, or empty when there are
    // none. The handlers that compare this text with the entries rely on that.
    list->setEditable(false);
    return list;
}

QLineEdit* NewField(QWidget* parent, const char* name) {
    return Named<QLineEdit>(name, parent);
}

QFrame* NewOptionFrame(QWidget* parent, const char* name) {
    return Named<QFrame>(name, parent);
}

QDateEdit* NewPicker(QWidget* parent, const char* name) {
    auto* picker = Named<QDateEdit>(name, parent);
    picker->setCalendarPopup(true);
    return picker;
}

// Places `widget` at twips measures relative to its parent.
void Place(QWidget* widget, double left, double top, double width, double height) {
    // The parent, not the widget, is the reference for the conversion. Widths and heights that
    // come out negative in a very small window are cut to 0; left and top are not limited.
    const QWidget* ref = widget->parentWidget();
    widget->setGeometry(analyst::ToPixelsX(ref, left), analyst::ToPixelsY(ref, top),
                        std::max(0, analyst::ToPixelsX(ref, width)),
                        std::max(0, analyst::ToPixelsY(ref, height)));
}

// Reads the size the widget has now, so a widget must be placed before its measures are used to
// lay out what is inside it.
double TwipsWidth(const QWidget* widget) {
    return analyst::ToTwipsX(widget, widget->width());
}
double TwipsHeight(const QWidget* widget) {
    return analyst::ToTwipsY(widget, widget->height());
}
// The height the font and style ask for, not the present one, so it can be used before the widget
// is placed.
double HintHeight(const QWidget* widget) {
    return analyst::ToTwipsY(widget, widget->sizeHint().height());
}

}  // namespace

// Creates and connects the controls but leaves them empty and without positions: LoadFieldList,
// LoadOptionLists and LoadFileTypes fill them, SizeOptionControls places them. As the connections
// are made here, filling the lists afterwards already runs the handlers, which write to Report().
void frmMain::CreateOptionsPanel(QWidget* page) {
    frScanOptions = new QGroupBox(QStringLiteral("Scan Options:"), page);
    frScanOptions->setObjectName(QStringLiteral("frScanOptions"));
    QWidget* f = frScanOptions;

    lblFields = NewLabel(QStringLiteral("Fields available after scan:"), f, "lblFields");
    lstFields = Named<QListWidget>("lstFields", f);
    connect(lstFields, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnFieldCheck(item); });

    lblClusterSize = NewLabel(QStringLiteral("Cluster size:"), f, "lblClusterSize");
    cboClusterSize = NewList(f, "cboClusterSize");
    lblSearchTypes = NewLabel(QStringLiteral("Search type:"), f, "lblSearchTypes");
    cboSearchTypes = NewList(f, "cboSearchTypes");

    // The five option frames are siblings that SizeOptionControls puts in the same rectangle;
    // ShowOptionFrames decides which one is seen. Controls that belong to one search type have its
    // frame as parent, so they are hidden along with it.
    frFileTypes = NewOptionFrame(f, "frFileTypes");
    lblFileTypes = NewLabel(QStringLiteral("Available file types: "), frFileTypes, "lblFileTypes");
    cboFileType = NewList(frFileTypes, "cboFileType");
    cboFileType->setMaxVisibleItems(20);

    frFileSize = NewOptionFrame(f, "frFileSize");
    lblFileSize = NewLabel(QStringLiteral("Enter a file size: "), frFileSize, "lblFileSize");
    cboSizeOp = NewList(frFileSize, "cboSizeOp");
    txtSize = NewField(frFileSize, "txtSize");
    lblSizeUnit = NewLabel(QStringLiteral("KB"), frFileSize, "lblSizeUnit");

    frFileDate = NewOptionFrame(f, "frFileDate");
    lblFileDate = NewLabel(QStringLiteral("Select a date field and enter date parameters: "),
                           frFileDate, "lblFileDate");
    cboDateType = NewList(frFileDate, "cboDateType");
    // The three buttons exclude each other only because they share the parent frFileDate; moving
    // one to another parent would let two be checked at once.
    optMonths = Named<QRadioButton>("optMonths", QStringLiteral("in the last"), frFileDate);
    optDays = Named<QRadioButton>("optDays", QStringLiteral("in the last"), frFileDate);
    optBetween = Named<QRadioButton>("optBetween", QStringLiteral("between"), frFileDate);
    txtMonths = NewField(frFileDate, "txtMonths");
    lblMonths = NewLabel(QStringLiteral("months"), frFileDate, "lblMonths");
    txtDays = NewField(frFileDate, "txtDays");
    lblDays = NewLabel(QStringLiteral("days"), frFileDate, "lblDays");
    txtStartDate = NewPicker(frFileDate, "txtStartDate");
    lblAnd = NewLabel(QStringLiteral("and"), frFileDate, "lblAnd");
    txtEndDate = NewPicker(frFileDate, "txtEndDate");

    frPercentage = NewOptionFrame(f, "frPercentage");
    lblPercentage = NewLabel(QStringLiteral("Enter a percentage: "), frPercentage, "lblPercentage");
    cboPercentage = NewList(frPercentage, "cboPercentage");
    txtPercentage = NewField(frPercentage, "txtPercentage");
    lblPercentUnit = NewLabel(QStringLiteral("%"), frPercentage, "lblPercentUnit");

    frDups = NewOptionFrame(f, "frDups");

    // The scan's scope, for every search (ScanScopeOptions.h).
    lblExclude = NewLabel(QStringLiteral("E&xclude names:"), f, "lblExclude");
    txtExclude = NewField(f, "txtExclude");
    txtExclude->setToolTip(analyst::kExcludeToolTip);
    // The label's mnemonic (Alt+X) moves the focus to the field only through this buddy link.
    lblExclude->setBuddy(txtExclude);
    chkOneFileSystem =
        Named<QCheckBox>("chkOneFileSystem", QStringLiteral("Stay on this file s&ystem"), f);
    chkOneFileSystem->setToolTip(
        QStringLiteral("Do not count folders on other file systems mounted below the scanned "
                       "folder (as du -x)."));
    connect(txtExclude, &QLineEdit::textChanged, this, [this] { OnScanScopeChange(); });
    connect(chkOneFileSystem, &QCheckBox::toggled, this, [this] { OnScanScopeChange(); });

    // currentIndexChanged also comes when code selects an entry, so a restored or preselected
    // value takes effect through the same handlers as a click. It does not come when the index
    // stays the same.
    connect(cboSearchTypes, &QComboBox::currentIndexChanged, this,
            [this] { OnSearchTypeChange(); });
    connect(cboClusterSize, &QComboBox::currentIndexChanged, this,
            [this] { OnClusterSizeChange(); });
    for (QRadioButton* option : {optMonths, optDays, optBetween}) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            // A change from one option to another sends toggled twice, off for the old button and
            // on for the new. Acting on the second alone runs OnDateOption once per change.
            if (on) {
                OnDateOption();
            }
        });
    }
    // textChanged also follows setText and clear, so the checks see values set by code as well,
    // including the empty text left by OnDateOption.
    connect(txtMonths, &QLineEdit::textChanged, this,
            [this] { CheckNumberField(txtMonths, analyst::kMonthsMessage); });
    connect(txtPercentage, &QLineEdit::textChanged, this,
            [this] { CheckNumberField(txtPercentage, analyst::kPercentageMessage); });
    connect(txtSize, &QLineEdit::textChanged, this,
            [this] { CheckNumberField(txtSize, analyst::kSizeMessage); });
}

void frmMain::LoadFieldList() {
    // Setting a check state sends itemChanged, which would run OnFieldCheck and overwrite column
    // widths while the list is only being filled.
    const QSignalBlocker block(lstFields);
    lstFields->clear();
    for (const FieldEntry& field : kFields) {
        auto* item = new QListWidgetItem(QString::fromLatin1(field.text), lstFields);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(field.checked ? Qt::Checked : Qt::Unchecked);
    }
    lstFields->setCurrentRow(0);
    // Disabling stops the user's clicks only; code can still set the ticks, as RestoreSettings
    // does.
    lstFields->setEnabled(false);
}

void frmMain::LoadOptionLists() {
    cboSearchTypes->addItems({analyst::kSearchByFileType, analyst::kSearchByFileSize,
                              analyst::kSearchByFileDate, analyst::kSearchByPercentage,
                              analyst::kSearchForDuplicates});
    for (QComboBox* op : {cboSizeOp, cboPercentage}) {
        op->addItems({QStringLiteral("at least"), QStringLiteral("at most")});
        op->setCurrentIndex(0);
    }
    txtSize->setText(QStringLiteral("0"));
    cboDateType->addItems({QStringLiteral("Created"), QStringLiteral("Last Accessed"),
                           QStringLiteral("Last Modified")});
    cboDateType->setCurrentIndex(0);
    txtPercentage->setText(QStringLiteral("0"));
    for (const ClusterEntry& entry : kClusterSizes) {
        cboClusterSize->addItem(QString::fromLatin1(entry.text));
    }
    // Added after the fixed sizes so that their positions, 0 to 5, stay equal to their table
    // positions; this entry is 6.
    cboClusterSize->addItem(QString::fromLatin1(kAsStoredEntry));
    cboSearchTypes->setCurrentIndex(0);
    // Called outright because selecting index 0 sends no signal when the first added entry is
    // already current. The same holds for the cluster size below, where the first entry gives the
    // report 512 bytes and turns allocation as stored off.
    OnSearchTypeChange();
    cboClusterSize->setCurrentIndex(0);
    OnClusterSizeChange();
}

void frmMain::LoadFileTypes() {
    // Clearing lets the list be loaded again without doubling entries, but it also drops the
    // selection, so a remembered file type has to be selected after this call.
    cboFileType->clear();
    QStringList entries = analyst::CachedFileTypeEntries();
    entries.prepend(analyst::kAllFilesEntry);
    cboFileType->addItems(entries);
    cboFileType->setCurrentIndex(0);
}

// Callers pass true for one frame only; as the frames cover the same area, two visible ones would
// lie over each other.
void frmMain::ShowOptionFrames(bool fileTypes, bool fileSize, bool fileDate, bool percentage,
                               bool duplicates) {
    frFileTypes->setVisible(fileTypes);
    frFileSize->setVisible(fileSize);
    frFileDate->setVisible(fileDate);
    frPercentage->setVisible(percentage);
    frDups->setVisible(duplicates);
}

// Chooses by the entry's text, not its position, so the entries can be reordered freely. A text
// that matches none, such as that of an empty list, leaves the frames as they are.
void frmMain::OnSearchTypeChange() {
    const QString type = cboSearchTypes->currentText();
    if (type == analyst::kSearchByFileType) {
        ShowOptionFrames(true, false, false, false, false);
    } else if (type == analyst::kSearchByFileSize) {
        ShowOptionFrames(false, true, false, false, false);
    } else if (type == analyst::kSearchByFileDate) {
        ShowOptionFrames(false, false, true, false, false);
    } else if (type == analyst::kSearchByPercentage) {
        ShowOptionFrames(false, false, false, true, false);
    } else if (type == analyst::kSearchForDuplicates) {
        ShowOptionFrames(false, false, false, false, true);
    }
}

// Choosing "4 KB" and then "As stored on disk" leaves the report with 4096 bytes and the as-stored
// setting on; choosing "8 KB" next sets 8192 and turns it off. StoreSettings saves both values,
// and RestoreSettings selects the size first and the as-stored entry second to reach the same
// state. A text that matches no entry changes nothing.
void frmMain::OnClusterSizeChange() {
    const QString text = cboClusterSize->currentText();
    if (text == QLatin1String(kAsStoredEntry)) {
        Report().AllocationAsStored(true);
        return;
    }
    for (const ClusterEntry& entry : kClusterSizes) {
        if (text == QLatin1String(entry.text)) {
            Report().ClusterSize(entry.bytes);
            Report().AllocationAsStored(false);
            return;
        }
    }
}

void frmMain::OnScanScopeChange() {
    // A list with an unusable pattern is not taken (the Scan command says why); the field shows
    // it meanwhile.
    const bool usable =
        analyst::ApplyScanScope(chkOneFileSystem->isChecked(), txtExclude->text(), Report());
    // Runs on each keystroke, so a half-typed pattern may be marked for a moment; the empty style
    // sheet brings back the normal look once the list is usable.
    txtExclude->setStyleSheet(usable ? QString() : QStringLiteral("color: palette(link);"));
}

void frmMain::OnFieldCheck(QListWidgetItem* item) {
    if (m_bLoading || !item) {
        return;
    }
    const int index = lstFields->row(item);
    if (index < 0) {
        return;
    }
    // A width of 0 is what hides a column. Ticking a field again gives 1200, not the width it had:
    // a column at 3000 that is unticked and ticked comes back at 1200. RestoreSettings therefore
    // blocks the list's signals while it sets the ticks, or this line would replace the stored
    // widths.
    const int width = item->checkState() == Qt::Checked ? 1200 : 0;
    Report().ReportList().SetColumnWidth(static_cast<std::size_t>(index), width);
    // The width was changed in the core table only; the control shows it after this call.
    ReportControl().SyncFromCore();
}

// Works from the state of all three buttons, so it gives the same result whichever one was
// clicked.
void frmMain::OnDateOption() {
    const QString windowColour = QStringLiteral("background-color: palette(base);");
    const QString faceColour = QStringLiteral("background-color: palette(button);");
    auto enable = [&](QLineEdit* field, bool on) {
        if (!on) {
            // A field that is switched off loses its text: 6 typed for months is gone once days is
            // chosen. RestoreSettings must therefore check the stored option before it fills the
            // month and day fields. The date pickers below keep their dates and are only disabled.
            field->clear();
        }
        field->setEnabled(on);
        field->setStyleSheet(on ? windowColour : faceColour);
    };
    const bool months = optMonths->isChecked();
    const bool days = optDays->isChecked();
    const bool between = optBetween->isChecked();
    enable(txtMonths, months);
    enable(txtDays, days);
    txtStartDate->setEnabled(between);
    txtEndDate->setEnabled(between);
}

// Only reports: the text stays as typed, and the message comes again on the next change if the
// text still fails the check.
void frmMain::CheckNumberField(QLineEdit* field, const QString& message) {
    if (analyst::IsNonNumeric(field->text())) {
        platform::MessageBox(message.toStdString(), platform::mb::kOkOnly | platform::mb::kCritical,
                             "Dunmere Analyst");
    }
}

// Works in twips from the outside in: the page, the options frame, then the option frames. Each
// level is placed before it is measured, because the measures of the next level are shares of its
// actual size. It must run again whenever the page's size changes, as RestoreSettings does after
// LayoutPanes.
void frmMain::SizeOptionControls() {
    QFrame* page = frTabs[1];
    if (!page) {
        return;
    }
    const double pw = TwipsWidth(page);
    const double ph = TwipsHeight(page);
    // The report control fills page 2 below a thin margin.
    if (ReportView1) {
        Place(ReportView1, 0, 0.04 * ph, TwipsWidth(frTabs[2]), 0.96 * ph);
    }
    // The options frame and what lies directly on it.
    Place(frScanOptions, 0, 0, 0.995 * pw, ph);
    const double fw = TwipsWidth(frScanOptions);
    const double fh = TwipsHeight(frScanOptions);
    const double labelHeight = HintHeight(lblFields);
    // The field list's label and the list at 0.7 of the frame's width, the list 0.24 wide. In a
    // narrow window, where the label's text or the list's entries would be cut at the frame's
    // edge, they widen to them and move left: the list never over the lists at the left (which
    // end at 0.415), the label never over the text of "Cluster size:" beside it.
    const double labelWidth =
        std::max(0.28 * fw, analyst::ToTwipsX(lblFields, lblFields->sizeHint().width() + 1));
    // Widest entry, both borders and the scroll bar, plus 4 pixels to spare. The scroll bar's
    // width is counted even when none is shown.
    const double entriesWidth = analyst::ToTwipsX(
        lstFields, lstFields->sizeHintForColumn(0) + 2 * lstFields->frameWidth() +
                       lstFields->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    const double listWidth = std::max(0.24 * fw, entriesWidth);
    const double clusterTextEnd =
        0.015 * fw + analyst::ToTwipsX(lblClusterSize, lblClusterSize->sizeHint().width()) + 120;
    // With a frame 4000 wide, a label of 2400 and the cluster text ending at 1180, the label
    // starts at 3960 - 2400 = 1560, left of its usual 2800. It may cover the empty part of the
    // "Cluster size:" label's box, which is why the text's end is the limit and not the box's.
    const double labelLeft =
        std::max(std::min(0.45 * fw, clusterTextEnd), std::min(0.7 * fw, 0.99 * fw - labelWidth));
    // The same frame with a list of 2600 would give 1360, but 0.45 of the width holds it at 1800.
    // The list is then narrowed to 3960 - 1800 = 2160 when it is placed.
    const double listLeft = std::max(0.45 * fw, std::min(0.7 * fw, 0.99 * fw - listWidth));
    // The first line 0.03 of the height down, and below the frame's own caption in a low window.
    const double firstTop = std::max(
        0.03 * ph, analyst::ToTwipsY(frScanOptions, frScanOptions->contentsRect().top() + 2));
    Place(lblFields, labelLeft, firstTop, std::min(labelWidth, fw - labelLeft), labelHeight);
    const double fieldsTop = firstTop + labelHeight;
    Place(lstFields, listLeft, fieldsTop, std::min(listWidth, 0.99 * fw - listLeft), 0.4 * fh);
    Place(lblClusterSize, 0.015 * fw, firstTop, 0.4 * fw, labelHeight);
    const double listHeight = HintHeight(cboClusterSize);
    Place(cboClusterSize, 0.015 * fw, fieldsTop, 0.4 * fw, listHeight);
    // Each line below the one above it, however low the window.
    const double searchTop = std::max(0.15 * ph, fieldsTop + listHeight + 60);
    Place(lblSearchTypes, 0.015 * fw, searchTop, 0.4 * fw, labelHeight);
    Place(cboSearchTypes, 0.015 * fw, searchTop + labelHeight, 0.4 * fw, listHeight);
    // With label 240, list 360 and searchTop 960, a page 2000 high gives 960 + 240 + 360 + 60 =
    // 1620 rather than 500; on a page 8000 high the share, 2000, wins.
    const double optionsTop = std::max(0.25 * ph, searchTop + labelHeight + listHeight + 60);
    // The scan's scope below the field list, from its left edge to the frame's; further left
    // where the check box's text would be cut, but never over the lists at the left.
    const double scopeTop = fieldsTop + 0.4 * fh + 120;
    const double checkWidth =
        analyst::ToTwipsX(chkOneFileSystem, chkOneFileSystem->sizeHint().width() + 4);
    const double scopeLeft = std::max(0.45 * fw, std::min(listLeft, 0.99 * fw - checkWidth));
    const double scopeWidth = 0.99 * fw - scopeLeft;
    Place(lblExclude, scopeLeft, scopeTop, scopeWidth, labelHeight);
    Place(txtExclude, scopeLeft, scopeTop + labelHeight, scopeWidth, listHeight);
    Place(chkOneFileSystem, scopeLeft, scopeTop + labelHeight + listHeight + 60, scopeWidth,
          std::max(listHeight, HintHeight(chkOneFileSystem)));
    for (QFrame* frame : {frFileTypes, frFileSize, frFileDate, frPercentage, frDups}) {
        // The frames end at the page's bottom at the latest: for a page 2000 high and optionsTop
        // 1620 the height is 380, not 1200.
        Place(frame, 0.015 * fw, optionsTop, 0.4 * pw, std::min(0.6 * ph, ph - optionsTop));
    }

    // Inside the option frames (every one the same size).
    const double ow = TwipsWidth(frFileTypes);
    // One frame's size serves for all five because they were just given the same measures; this
    // also holds while that frame is hidden.
    const double oh = TwipsHeight(frFileTypes);
    // With a label 240 high, a frame of 6000 gives 600, while one of 2000 gives 340 instead of
    // 200, so the list stays clear of the label.
    const double listTop = std::max(0.1 * oh, 0.05 * oh + labelHeight);
    for (QLabel* label : {lblFileTypes, lblFileSize, lblFileDate, lblPercentage}) {
        Place(label, 0, 0.05 * oh, ow, labelHeight);
    }
    Place(cboFileType, 0, listTop, 0.99 * ow, listHeight);

    // In shares of the frame's width, the list ends at 0.4, the field runs from 0.5 to 0.9 and the
    // unit starts at 0.92.
    const double opWidth = 0.4 * ow;
    for (auto [list, field, unit] :
         {std::array<QWidget*, 3>{cboSizeOp, txtSize, lblSizeUnit},
          std::array<QWidget*, 3>{cboPercentage, txtPercentage, lblPercentUnit}}) {
        Place(list, 0, listTop, opWidth, listHeight);
        Place(field, opWidth + 0.1 * ow, listTop, 0.4 * ow, listHeight);
        Place(unit, opWidth + 0.4 * ow + 0.12 * ow, listTop, 0.1 * ow, listHeight);
    }

    Place(cboDateType, 0, listTop, opWidth, listHeight);
    // The options one below the other, never closer than a line.
    const double step = std::max(0.1 * oh, listHeight + 60);
    const double daysTop = std::max(0.2 * oh, listTop + step);
    const double monthsTop = daysTop + step;
    const double betweenTop = monthsTop + step;
    const double andTop = betweenTop + step;
    Place(optDays, 0, daysTop, opWidth, listHeight);
    Place(optMonths, 0, monthsTop, opWidth, listHeight);
    Place(optBetween, 0, betweenTop, opWidth, listHeight);
    // This is 0.32 of the frame's width, inside the buttons' boxes, which reach to 0.4. The fields
    // show on top because CreateOptionsPanel creates them after the buttons; likewise txtEndDate
    // after lblAnd, whose box it overlaps. That order of creation has to stay.
    const double fieldLeft = 0.8 * opWidth;
    const double fieldWidth = 0.2 * ow;
    Place(txtDays, fieldLeft, daysTop, fieldWidth, listHeight);
    Place(txtMonths, fieldLeft, monthsTop, fieldWidth, listHeight);
    Place(lblDays, opWidth + 0.8 * fieldWidth, daysTop, 0.2 * ow, listHeight);
    Place(lblMonths, opWidth + 0.8 * fieldWidth, monthsTop, 0.2 * ow, listHeight);
    Place(txtStartDate, fieldLeft, betweenTop, 0.4 * ow, listHeight);
    Place(lblAnd, 0.2 * opWidth, andTop, 0.4 * ow, listHeight);
    Place(txtEndDate, fieldLeft, andTop, 0.4 * ow, listHeight);
}
