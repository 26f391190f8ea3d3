// The report control's interface by name (the properties and methods a host reaches through
// Q_PROPERTY and Q_INVOKABLE) and by dispatch identifier (Invoke). Every member forwards to the
// core; the widget shows what changed afterwards.
#include <QMetaMethod>
#include <QMetaProperty>

#include "platform/Host.h"
#include "reportview/widget/ReportListObject.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

namespace {

// The members of the control's interface with their dispatch identifiers, in interface order.
struct DispatchMember {
    int id;
    // Must match the Q_PROPERTY or invokable method name exactly, because Invoke looks the member
    // up in the meta-object by this text.
    const char* name;
    // A bit mask of the ways the member may be reached; Invoke refuses a kind whose bit is not set
    // here.
    int kinds;
};

// The rows below join these with | and Invoke tests them with &, so each value has to be a bit of
// its own.
constexpr int kGet = ReportViewWidget::DispatchPropertyGet;
constexpr int kPut = ReportViewWidget::DispatchPropertyPut;
constexpr int kPutRef = ReportViewWidget::DispatchPropertyPutRef;
constexpr int kCall = ReportViewWidget::DispatchMethod;

// A new member needs both a row here and a declaration the meta-object knows. AllocationAsStored
// has no row, so DispatchId answers -1 for it. ReportList takes kPutRef but not kPut, so a plain
// put on it ends in kMemberNotFound. The identifiers all fit a positive int, which keeps -1 free
// to mean "unknown".
constexpr DispatchMember kMembers[] = {
    {0x40030007, "ReportList", kGet | kPutRef},
    {0x6803000C, "FileSearchType", kGet | kPut},
    {0x6803000B, "FileExtension", kGet | kPut},
    {0x6803000A, "FileSize", kGet | kPut},
    {0x68030009, "FileSizeGreaterThan", kGet | kPut},
    {0x68030008, "FromFileDate", kGet | kPut},
    {0x68030007, "ToFileDate", kGet | kPut},
    {0x68030006, "FileDateType", kGet | kPut},
    {0x68030005, "FileDateParam", kGet | kPut},
    {0x68030004, "FileDateValue", kGet | kPut},
    {0x68030003, "FileSizePercent", kGet | kPut},
    {0x68030002, "ClusterSize", kGet | kPut},
    {0x68030001, "CancelScan", kGet | kPut},
    {0x68030000, "RescanRequired", kGet | kPut},
    {0x60030010, "DrillDown", kCall},
    {0x60030011, "Clear", kCall},
    {0x60030012, "ToggleDriveReport", kCall},
    {0x60030014, "BuildView", kCall},
    {0x60030015, "Reset", kCall},
    {0x60030016, "ExecuteScan", kCall},
    {0x60030025, "GoUp", kCall},
    {0x6003002C, "PrintReport", kCall},
    {0x60030030, "SaveGridToFile", kCall},
    {0x60030031, "LoadFileToGrid", kCall},
};

// Errors of the dispatch interface itself.
constexpr std::uint32_t kMemberNotFound = 0x80020003;
constexpr std::uint32_t kBadParamCount = 0x8002000E;
// Raised as a RuntimeError carrying the member's name, while the two errors above are raised as an
// Error with the source "ReportView".
constexpr std::uint32_t kTypeMismatch = 13;

// A linear search; the result points into the constant table, so it stays valid and nobody frees
// it. An unknown identifier gives nullptr, which both callers check before using it.
const DispatchMember* FindMember(int dispid) {
    for (const DispatchMember& member : kMembers) {
        if (member.id == dispid) {
            return &member;
        }
    }
    return nullptr;
}

// The core takes its texts as UTF-8 in std::string; the getters go back with
// QString::fromStdString.
std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

// --- properties ---
QObject* ReportViewWidget::getReportList() const {
    // Returns whatever object was assigned last. The constructor puts the control's own
    // ReportListObject here, but a host can replace it, so code that needs the control's rows
    // should go through m_core->ReportList().
    return m_reportListRef.data();
}
void ReportViewWidget::setReportList(QObject* list) {
    m_reportListRef = list;  // the control itself keeps working on its report table
}
ReportViewWidget::SearchTypes ReportViewWidget::getFileSearchType() const {
    // The core keeps the choice as a plain integer. The casts here and in the setter carry the
    // number over unchanged and do not check that it is one of the enumerators.
    return static_cast<SearchTypes>(m_core->FileSearchType());
}
void ReportViewWidget::setFileSearchType(SearchTypes value) {
    // Like the other setters that forward to the core, this one does not go through Run: whatever
    // the change alters on screen appears with the next tick of the 50 ms sync timer.
    m_core->FileSearchType(static_cast<std::int64_t>(value));
}
QString ReportViewWidget::getFileExtension() const {
    return QString::fromStdString(m_core->FileExtension());
}
void ReportViewWidget::setFileExtension(const QString& value) {
    m_core->FileExtension(ToUtf8(value));
}
double ReportViewWidget::getFileSize() const {
    return m_core->FileSize();
}
void ReportViewWidget::setFileSize(double value) {
    m_core->FileSize(value);
}
bool ReportViewWidget::getFileSizeGreaterThan() const {
    return m_core->FileSizeGreaterThan();
}
void ReportViewWidget::setFileSizeGreaterThan(bool value) {
    m_core->FileSizeGreaterThan(value);
}
double ReportViewWidget::getFromFileDate() const {
    return m_core->FromFileDate();
}
void ReportViewWidget::setFromFileDate(double value) {
    m_core->FromFileDate(value);
}
double ReportViewWidget::getToFileDate() const {
    return m_core->ToFileDate();
}
void ReportViewWidget::setToFileDate(double value) {
    m_core->ToFileDate(value);
}
ReportViewWidget::DateSearchTypes ReportViewWidget::getFileDateType() const {
    return static_cast<DateSearchTypes>(m_core->FileDateType());
}
void ReportViewWidget::setFileDateType(DateSearchTypes value) {
    m_core->FileDateType(static_cast<std::int64_t>(value));
}
ReportViewWidget::DateSearchParams ReportViewWidget::getFileDateParam() const {
    return static_cast<DateSearchParams>(m_core->FileDateParam());
}
void ReportViewWidget::setFileDateParam(DateSearchParams value) {
    m_core->FileDateParam(static_cast<std::int64_t>(value));
}
int ReportViewWidget::getFileDateValue() const {
    return m_core->FileDateValue();
}
void ReportViewWidget::setFileDateValue(int value) {
    m_core->FileDateValue(value);
}
double ReportViewWidget::getFileSizePercent() const {
    return m_core->FileSizePercent();
}
void ReportViewWidget::setFileSizePercent(double value) {
    m_core->FileSizePercent(value);
}
ReportViewWidget::ClusterSizeParams ReportViewWidget::getClusterSize() const {
    return static_cast<ClusterSizeParams>(m_core->ClusterSize());
}
void ReportViewWidget::setClusterSize(ClusterSizeParams value) {
    // Narrower than the other enum setters: the core takes the cluster size as a 32-bit number,
    // not a 64-bit one.
    m_core->ClusterSize(static_cast<std::int32_t>(value));
}
bool ReportViewWidget::getCancelScan() const {
    return m_core->CancelScan();
}
void ReportViewWidget::setCancelScan(bool value) {
    m_core->CancelScan(value);
}
bool ReportViewWidget::getRescanRequired() const {
    return m_core->RescanRequired();
}
void ReportViewWidget::setRescanRequired(bool value) {
    m_core->RescanRequired(value);
}

// --- methods ---
void ReportViewWidget::DrillDown(const QString& Item) {
    // Run calls SyncFromCore after the core returns and also when it throws, then lets the
    // exception continue, so the widget matches the core even after a failed call.
    Run([&] { m_core->DrillDown(ToUtf8(Item)); });
}
void ReportViewWidget::Clear() {
    Run([&] { m_core->Clear(); });
    // Reached only when the core did not throw, since Run passes exceptions on; a failed Clear
    // therefore sends no signal.
    emit reportChanged();
}
void ReportViewWidget::ToggleDriveReport() {
    Run([&] { m_core->ToggleDriveReport(); });
    // SyncFromCore lays out again only when it sees the drive panel's visibility differ from the
    // core's; this call settles the geometry of panel and report table in every case.
    ApplyLayout();
}
void ReportViewWidget::BuildView() {
    Run([&] { m_core->BuildView(); });
}
void ReportViewWidget::Reset() {
    Run([&] { m_core->Reset(); });
}
void ReportViewWidget::ExecuteScan(const QString& p_szPath) {
    // No reportChanged here. The host follows a scan through scanStarted, sent when the emptied
    // table resets the model, and scanEnded, sent by SyncFromCore once the core has stopped
    // scanning.
    Run([&] { m_core->ExecuteScan(ToUtf8(p_szPath)); });
}
void ReportViewWidget::GoUp() {
    Run([&] { m_core->GoUp(); });
}
void ReportViewWidget::SaveGridToFile(const QString& p_szFileName) {
    Run([&] { m_core->SaveGridToFile(ToUtf8(p_szFileName)); });
}
void ReportViewWidget::LoadFileToGrid(const QString& p_szFileName) {
    if (m_core->IsScanning()) {
        return;  // the core ignores it; nothing changed
    }
    Run([&] { m_core->LoadFileToGrid(ToUtf8(p_szFileName)); });
    emit reportChanged();
}

// --- dispatch ---
QString ReportViewWidget::MemberName(int dispid) {
    const DispatchMember* member = FindMember(dispid);
    // An unknown identifier gives a null QString, not an error.
    return member ? QString::fromLatin1(member->name) : QString();
}

int ReportViewWidget::DispatchId(const QString& name) {
    for (const DispatchMember& member : kMembers) {
        // The comparison is case-sensitive: "GoUp" gives its identifier, "goup" gives -1.
        if (name == QLatin1String(member.name)) {
            return member.id;
        }
    }
    return -1;
}

// Finds the member's row, then works through Qt's meta-object: properties are read or written,
// methods are called with at most one text argument. Wrong identifiers, kinds, argument counts and
// types are thrown as errors. Writes and method calls return an invalid QVariant, as only a
// property get has a result.
QVariant ReportViewWidget::Invoke(int dispid, int kind, const QVariantList& args) {
    const DispatchMember* member = FindMember(dispid);
    // An identifier that exists but is asked for in the wrong way, such as DrillDown with a
    // property get, gets the same error as an unknown one.
    if (!member || !(member->kinds & kind)) {
        throw platform::Error(kMemberNotFound, "ReportView", "Member not found.");
    }
    const QMetaObject* meta = metaObject();
    if (kind == DispatchPropertyGet || kind == DispatchPropertyPut ||
        kind == DispatchPropertyPutRef) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(member->name));
        if (kind == DispatchPropertyGet) {
            if (!args.isEmpty()) {
                throw platform::Error(kBadParamCount, "ReportView",
                                      "Invalid number of parameters.");
            }
            return property.read(this);
        }
        if (args.size() != 1) {
            throw platform::Error(kBadParamCount, "ReportView", "Invalid number of parameters.");
        }
        QVariant value = args.front();
        // An enum property is converted to int, which QMetaProperty::write accepts for enums, so a
        // host can pass the bare number.
        const QMetaType type =
            property.isEnumType() ? QMetaType::fromType<int>() : property.metaType();
        const bool isObject = type.flags().testFlag(QMetaType::PointerToQObject);
        // An object value is only checked, and null is allowed so that a reference can be cleared.
        // Other values are converted in place: for FileSize the text "12.5" becomes the double
        // 12.5, while "abc" cannot be converted and raises the type mismatch.
        if (isObject ? !(value.isNull() || value.canConvert<QObject*>()) : !value.convert(type)) {
            throw platform::RuntimeError(kTypeMismatch, member->name);
        }
        property.write(this, value);
        return {};
    }
    // A method: find it by name, check and convert the arguments, call it.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        // The search starts at methodOffset, which leaves out the methods inherited from QWidget
        // and QObject.
        const QMetaMethod method = meta->method(i);
        if (method.name() != member->name) {
            continue;
        }
        if (method.parameterCount() != args.size()) {
            throw platform::Error(kBadParamCount, "ReportView", "Invalid number of parameters.");
        }
        if (method.parameterCount() == 0) {
            method.invoke(this, Qt::DirectConnection);
            return {};
        }
        // The methods in the table take one QString or nothing, so the first argument is enough; a
        // method with two parameters would need more code here. A number is turned into text, 42
        // into "42", and an invalid QVariant is a type mismatch.
        QVariant value = args.front();
        if (value.metaType() != QMetaType::fromType<QString>() &&
            !value.convert(QMetaType::fromType<QString>())) {
            throw platform::RuntimeError(kTypeMismatch, member->name);
        }
        QString text = value.toString();
        // Q_ARG keeps only a pointer to text, which is enough because a direct connection runs the
        // method before invoke returns.
        method.invoke(this, Qt::DirectConnection, Q_ARG(QString, text));
        return {};
    }
    // Reached when a row of the table names a method that the meta-object does not list.
    throw platform::Error(kMemberNotFound, "ReportView", "Member not found.");
}

}  // namespace quillet
