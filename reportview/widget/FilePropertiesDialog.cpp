#include "reportview/widget/FilePropertiesDialog.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/Formats.h"
#include "reportview/widget/FreedSpaceSection.h"

namespace quillet {

namespace {

// "5.0 KiB (5,120 bytes)": units of 1024 named as such (KiB, MiB, GiB), and the exact count.
QString Bytes(qint64 bytes) {
    const QLocale locale;
    // The count passes through a double, which holds whole numbers exactly up to 2^53.
    QString grouped =
        QString::fromStdString(platform::FormatNumber(static_cast<double>(bytes), "###,##0"));
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat) + " (" + grouped +
           (bytes == 1 ? " byte)" : " bytes)");
}

// What a folder holds, measured as "What deleting would free" measures its size (one measure, so
// the dialog never gives two sizes of one folder): the sizes of the regular files below it (a file
// with several names once), the blocks they take, and how many files and folders there are.
// Symbolic links are not followed and hold no bytes of their own; a file system mounted below it
// is not entered (it cannot be deleted while mounted); what cannot be read counts as empty.
struct FolderTotal {
    qint64 size = 0;
    qint64 onDisk = 0;
    qint64 files = 0;
    qint64 folders = 0;
};

FolderTotal CountFolder(const QString& path) {
    namespace fs = std::filesystem;
    FolderTotal total;
    struct stat top {};
    const std::string start = QFile::encodeName(path).toStdString();
    if (::lstat(start.c_str(), &top) != 0) {
        return total;
    }
    std::set<std::pair<dev_t, ino_t>> linked;  // files with several names, counted once
    std::error_code error;
    fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat facts {};
        if (::lstat(it->path().c_str(), &facts) != 0) {
            continue;
        }
        if (facts.st_dev != top.st_dev) {
            if (S_ISDIR(facts.st_mode)) {
                it.disable_recursion_pending();  // a mount point: not counted, not entered
            }
            continue;
        }
        if (S_ISDIR(facts.st_mode)) {
            ++total.folders;
            continue;
        }
        ++total.files;
        if (!S_ISREG(facts.st_mode) ||
            (facts.st_nlink > 1 && !linked.emplace(facts.st_dev, facts.st_ino).second)) {
            continue;
        }
        total.size += static_cast<qint64>(facts.st_size);
        total.onDisk += static_cast<qint64>(facts.st_blocks) * 512;
    }
    return total;
}

QString Time(const QDateTime& time) {
    // Creation times in particular can be invalid, as not every file system records them.
    if (!time.isValid()) {
        return QObject::tr("unknown");
    }
    const double days = platform::FromUnixTime(time.toSecsSinceEpoch());
    return QString::fromStdString(platform::FormatGeneralDate(days));
}

// "-rw-r--r-- (644)" from a file mode.
QString Permissions(mode_t mode) {
    QString text;
    text += S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : '-';
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        // Shifting 0400 right walks from the owner's read bit to the others' execute bit. For mode
        // 644 the first three steps test 0400, 0200 and 0100 and give "rw-".
        text += (mode & (0400 >> i)) ? QChar(letters[i]) : QChar('-');
    }
    // The octal figure also covers the set-id and sticky bits, which the letters leave out: mode
    // 4755 shows "4755", while mode 0 is padded to "000".
    return text + QStringLiteral(" (%1)").arg(mode & 07777, 3, 8, QChar('0'));
}

// The numeric ids stay in place when the system has no name for them. The lookups return storage
// that a later call may overwrite, so each name is copied at once.
QString OwnerName(uid_t uid, gid_t gid) {
    QString user = QString::number(uid);
    QString groupName = QString::number(gid);
    if (const passwd* entry = ::getpwuid(uid)) {
        user = QString::fromLocal8Bit(entry->pw_name);
    }
    if (const struct group* entry = ::getgrgid(gid)) {
        groupName = QString::fromLocal8Bit(entry->gr_name);
    }
    return user + " : " + groupName;
}

}  // namespace

FilePropertiesDialog::FilePropertiesDialog(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilePropertiesDialog"));
    const QFileInfo info(path);
    setWindowTitle(tr("%1 Properties").arg(info.fileName()));
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    struct stat facts {};
    const bool known = ::lstat(QFile::encodeName(path).constData(), &facts) == 0;
    AddRow(tr("Name:"), info.fileName());
    if (!known) {
        AddRow(tr("Type:"), tr("The item no longer exists."));
        AddRow(tr("Location:"), info.absolutePath());
    } else {
        QString type;
        if (S_ISDIR(facts.st_mode)) {
            type = tr("File Folder");
        } else if (S_ISLNK(facts.st_mode)) {
            type = tr("Link to %1").arg(info.symLinkTarget());
        } else {
            type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
        }
        AddRow(tr("Type:"), type);
        AddRow(tr("Location:"), info.absolutePath());
        if (S_ISDIR(facts.st_mode)) {
            // A folder's size is what it holds, not its directory entry.
            const FolderTotal total = CountFolder(path);
            AddRow(tr("Size:"), Bytes(total.size));
            AddRow(tr("Size on disk:"), Bytes(total.onDisk));
            AddRow(tr("Contains:"), tr("%1 files, %2 folders")
                                        .arg(QString::fromStdString(platform::FormatNumber(
                                                 static_cast<double>(total.files), "###,##0")),
                                             QString::fromStdString(platform::FormatNumber(
                                                 static_cast<double>(total.folders), "###,##0"))));
        } else {
            AddRow(tr("Size:"), Bytes(static_cast<qint64>(facts.st_size)));
            AddRow(tr("Size on disk:"), Bytes(static_cast<qint64>(facts.st_blocks) * 512));
        }
        // A birth time of exactly 0 is one the file system was left without: not known, as the
        // report leaves its Created cell empty.
        const QDateTime born = info.birthTime();
        AddRow(tr("Created:"),
               Time(born.isValid() && born.toSecsSinceEpoch() == 0 && born.time().msec() == 0
                        ? QDateTime()
                        : born));
        AddRow(tr("Modified:"), Time(info.lastModified()));
        AddRow(tr("Accessed:"), Time(info.lastRead()));
        QStringList attributes;
        if (!(facts.st_mode & S_IWUSR)) {
            attributes << tr("Read-only");
        }
        if (info.fileName().startsWith('.')) {
            attributes << tr("Hidden");
        }
        if (S_ISLNK(facts.st_mode)) {
            attributes << tr("Link");
        }
        AddRow(tr("Attributes:"), attributes.isEmpty() ? tr("None") : attributes.join(", "));
        AddRow(tr("Permissions:"), Permissions(facts.st_mode));
        AddRow(tr("Owner:"), OwnerName(facts.st_uid, facts.st_gid));
    }

    if (known) {
        layout->addWidget(new FreedSpaceSection(path, this));  // measured once on screen
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void FilePropertiesDialog::AddRow(const QString& label, const QString& value) {
    auto* text = new QLabel(value, this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Value searches by this name, so each label may be used only once per dialog. The search also
    // reaches into the freed-space section, whose values carry a "freed:" prefix that keeps the
    // two apart.
    text->setObjectName(label);
    m_form->addRow(label, text);
}

QString FilePropertiesDialog::Value(const QString& label) const {
    const auto* text = findChild<QLabel*>(label);
    return text ? text->text() : QString();
}

}  // namespace quillet
