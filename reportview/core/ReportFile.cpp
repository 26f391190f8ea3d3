// Report records from the tables on screen, the text of a report file, and a report staged from
// the bytes of one (given whole, or read piece by piece from a file by ReportFileIo.cpp). Nothing
// here touches the control.
#include "reportview/core/ReportFile.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "reportview/core/ReportColumns.h"
#include "xml/CXmlElement.h"
#include "xml/XMLDocument.h"
#include "xml/XmlChildReader.h"

namespace quillet {

namespace {

// The drive table's labels in their order, and the folder table's as a load writes them.
constexpr std::string_view kDriveLabels[] = {
    "Drive type: ", "File system: ", "Serial number: ", "Cluster size: ",
    "Total size: ", "Used space: ",  "Free space: ",
};
constexpr std::string_view kFolderLabels[] = {
    "Folder count: ",    "File count: ", "Total size: ",
    "Allocated space: ", "Lost space: ", "% of drive: ",
};

// The value beside `label` in a two-column table, or "" when no row has that label.
std::string_view ValueOf(const ReportTable& table, std::string_view label) {
    if (table.ColumnCount() < 2) {
        return {};
    }
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        if (table.Text(row) == label) {
            return table.Cell(row, 1);
        }
    }
    return {};
}

std::int32_t CountOrZero(std::string_view text) {
    try {
        return CountFromText(text, "SaveGridToFile");
    } catch (const platform::Error&) {
        return 0;
    }
}

// A date cell as the date it shows; an empty cell (a date that could not be read) or any other
// text that is not a date is a date that is not known, which is written as an empty element.
platform::DateTime DateOrNone(std::string_view text) {
    return platform::ParseGeneralDate(text).value_or(platform::kNoDate);
}

// The report table's cells by column key; a column the table lacks reads "".
class RowReader {
  public:
    explicit RowReader(const ReportTable& table) : m_table(table) {
        for (std::size_t i = 0; i < kShownReportColumns; ++i) {
            m_columns[i] = table.ColumnIndex("Col" + std::to_string(i + 1));
        }
    }
    std::string_view Cell(std::size_t row, ReportColumnPosition n) const {
        const int column = m_columns[n];
        return column < 0 ? std::string_view()
                          : m_table.Cell(row, static_cast<std::size_t>(column));
    }

  private:
    const ReportTable& m_table;
    int m_columns[kShownReportColumns];
};

// The columns and sort settings of `layout`, without its rows.
ReportTable EmptyLike(const ReportTable& layout) {
    ReportTable table;
    for (std::size_t i = 0; i < layout.ColumnCount(); ++i) {
        const ReportColumn& column = layout.Column(i);
        table.AddColumn(column.key, column.title, column.width, column.alignment);
    }
    table.SortKey(layout.SortKey());
    table.Order(layout.Order());
    table.Sorted(layout.Sorted());
    table.KeySource(layout.KeySource());
    table.SortChosen(layout.SortChosen());
    table.GridLines(layout.GridLines());
    return table;
}

void AddPair(ReportTable& table, std::string_view label, std::string_view value) {
    const std::size_t row = table.AddRow({}, label);
    if (table.ColumnCount() > 1) {
        table.SetCell(row, 1, value);
    }
}

clsFiles SharedValues(const ReportContent& report) {
    clsFiles shared;
    const ReportTable& drive = report.lvReport;
    const ReportTable& folder = report.lvFolderReport;
    shared.DeviceName(std::string(report.lblDrive));
    shared.DeviceType(std::string(ValueOf(drive, "Drive type: ")));
    shared.FileSystem(std::string(ValueOf(drive, "File system: ")));
    shared.SerialNumber(std::string(ValueOf(drive, "Serial number: ")));
    shared.Cluster(std::string(ValueOf(drive, "Cluster size: ")));
    shared.TotalSize(std::string(ValueOf(drive, "Total size: ")));
    shared.UsedSpace(std::string(ValueOf(drive, "Used space: ")));
    shared.FreeSpace(std::string(ValueOf(drive, "Free space: ")));
    shared.FolderName(std::string(report.lblFolder));
    shared.FolderCount(CountOrZero(ValueOf(folder, "Folder count: ")));
    shared.FileCount(CountOrZero(ValueOf(folder, "File count: ")));
    shared.FolderTotalSize(std::string(ValueOf(folder, "Total size: ")));
    std::string_view allocated = ValueOf(folder, "Allocated size: ");
    if (allocated.empty()) {
        allocated = ValueOf(folder, "Allocated space: ");
    }
    shared.FolderAllocatedSpace(std::string(allocated));
    shared.FolderLostSpace(std::string(ValueOf(folder, "Lost space: ")));
    shared.PercentofDrive(std::string(ValueOf(folder, "% of drive: ")));
    return shared;
}

// Icon positions depend on the name's type key only (and on being a folder): asked once each.
class IconPositions {
  public:
    explicit IconPositions(platform::TypeProvider& icons) : m_icons(icons) {}
    int Of(std::string_view name, std::string_view type) {
        if (type == platform::kFolderTypeName) {
            if (!m_folderIcon) {
                m_folderIcon = m_icons.IconIndex(name, true);
            }
            return *m_folderIcon;
        }
        std::string key = m_icons.TypeKey(name);
        auto found = m_fileIcons.find(key);
        if (found == m_fileIcons.end()) {
            found = m_fileIcons.emplace(std::move(key), m_icons.IconIndex(name, false)).first;
        }
        return found->second;
    }

  private:
    platform::TypeProvider& m_icons;
    std::unordered_map<std::string, int> m_fileIcons;
    std::optional<int> m_folderIcon;
};

// The general date text written for a date cell: the cell read as a date (not known when it is
// not one) and written back. Dates repeat (the three dates of a row, the files of one folder), so
// each distinct cell text is converted once while it stays in a small table of recent texts.
class DateTexts {
  public:
    std::string_view Of(std::string_view cell) {
        Slot& slot = m_slots[std::hash<std::string_view>{}(cell) % kSlots];
        if (!slot.used || slot.cell != cell) {
            slot.cell.assign(cell);
            slot.text = platform::FormatGeneralDate(DateOrNone(cell));
            slot.used = true;
        }
        return slot.text;
    }

  private:
    static constexpr std::size_t kSlots = 1024;
    struct Slot {
        bool used = false;
        std::string cell;
        std::string text;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

}  // namespace

std::vector<clsFiles> BuildReportRecords(const ReportContent& report,
                                         platform::TypeProvider& icons) {
    // Every row's record starts as a copy of the one holding the drive and folder values.
    const clsFiles shared = SharedValues(report);
    IconPositions iconPositions(icons);
    const RowReader cells(report.lvFiles);
    std::vector<clsFiles> records;
    records.reserve(report.lvFiles.RowCount());
    for (std::size_t row = 0; row < report.lvFiles.RowCount(); ++row) {
        clsFiles& record = records.emplace_back(shared);
        record.FileName(std::string(report.lvFiles.Text(row)));
        record.Alternate(cells.Cell(row, kAltNameColumn));
        record.Folders(CountOrZero(cells.Cell(row, kFoldersColumn)));
        record.Files(CountOrZero(cells.Cell(row, kFilesColumn)));
        record.FileSize(std::string(cells.Cell(row, kSizeColumn)));
        record.FileSizeAllocated(std::string(cells.Cell(row, kAllocatedColumn)));
        record.FileSizeLost(std::string(cells.Cell(row, kLostColumn)));
        record.FileSizePercent(std::string(cells.Cell(row, kPercentColumn)));
        record.FileType(std::string(cells.Cell(row, kTypeColumn)));
        record.Parent(std::string(cells.Cell(row, kParentColumn)));
        record.CreationTime(DateOrNone(cells.Cell(row, kCreatedColumn)));
        record.LastAccessTime(DateOrNone(cells.Cell(row, kAccessedColumn)));
        record.LastWriteTime(DateOrNone(cells.Cell(row, kModifiedColumn)));
        record.Attributes(std::string(cells.Cell(row, kAttributesColumn)));
        record.Icon(iconPositions.Of(record.FileName(), record.FileType()));
    }
    return records;
}

std::string ReportFileText(const std::vector<clsFiles>& records) {
    std::string text;
    // A row's element is about a kilobyte; reserving a little too much costs less than growing.
    text.reserve(20 + records.size() * 1280);
    text.append("<grid>\r\n");
    for (const clsFiles& record : records) {
        record.AppendXML(text);
        text.append("\r\n");
    }
    text.append("</grid>\r\n");
    return text;
}

void WriteReportText(const ReportContent& report, platform::TypeProvider& icons,
                     const ByteSink& sink) {
    // The element texts that stand between two values of a row's own fields, from the record's
    // field table: "<node>", TAB, "<filename>" before the first, "</filename>", TAB,
    // "<alternate>" before the second, and so on up to "<icon>".
    constexpr std::size_t kOwnFields = 15;  // filename .. icon; the rest is the same in every row
    std::string glue[kOwnFields];
    for (std::size_t i = 0; i < kOwnFields; ++i) {
        if (i == 0) {
            glue[i] = "<node>\t";
        } else {
            glue[i].append("</").append(clsFiles::ElementName(i - 1)).append(">\t");
        }
        glue[i].append("<").append(clsFiles::ElementName(i));
        // A text field's start tag is ended by AppendFieldText (with enc='bytes' where needed).
        if (!clsFiles::IsTextField(i)) {
            glue[i].append(">");
        }
    }
    // The rest of every line, from "</icon>" on, as the record itself writes it. Values are
    // escaped, so the first "</icon>" is the element's end.
    const std::string sharedXml = SharedValues(report).ToXML();
    const std::string rest = sharedXml.substr(sharedXml.find("</icon>")).append("\r\n");

    IconPositions iconPositions(icons);
    DateTexts dates;
    clsFiles alternate;  // cuts or pads the "Alt Name" cell as a record does
    const RowReader cells(report.lvFiles);
    const std::size_t rows = report.lvFiles.RowCount();
    // The bytes go out in pieces of about a megabyte through one buffer that is reused: a buffer
    // for the whole file would cost a page fault for every 4 KB of it, which takes longer than
    // writing the text.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string text;
    text.reserve(kPiece + 64 * 1024);
    text.append("<grid>\r\n");
    char digits[16];
    auto number = [&](std::int32_t value) {
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view name = report.lvFiles.Text(row);
        text.append(glue[0]);
        AppendFieldText(text, name);
        text.append(glue[1]);
        alternate.Alternate(cells.Cell(row, kAltNameColumn));
        AppendFieldText(text, alternate.Alternate());
        text.append(glue[2]);
        number(CountOrZero(cells.Cell(row, kFilesColumn)));
        text.append(glue[3]);
        number(CountOrZero(cells.Cell(row, kFoldersColumn)));
        text.append(glue[4]);
        AppendFieldText(text, cells.Cell(row, kSizeColumn));
        text.append(glue[5]);
        AppendFieldText(text, cells.Cell(row, kAllocatedColumn));
        text.append(glue[6]);
        AppendFieldText(text, cells.Cell(row, kLostColumn));
        text.append(glue[7]);
        AppendFieldText(text, cells.Cell(row, kPercentColumn));
        text.append(glue[8]);
        const std::string_view type = cells.Cell(row, kTypeColumn);
        AppendFieldText(text, type);
        text.append(glue[9]);
        AppendFieldText(text, cells.Cell(row, kParentColumn));
        text.append(glue[10]);
        text.append(dates.Of(cells.Cell(row, kCreatedColumn)));
        text.append(glue[11]);
        text.append(dates.Of(cells.Cell(row, kAccessedColumn)));
        text.append(glue[12]);
        text.append(dates.Of(cells.Cell(row, kModifiedColumn)));
        text.append(glue[13]);
        AppendFieldText(text, cells.Cell(row, kAttributesColumn));
        text.append(glue[14]);
        number(iconPositions.Of(name, type));
        text.append(rest);
        if (text.size() >= kPiece) {
            sink(text);
            text.clear();
        }
    }
    text.append("</grid>\r\n");
    sink(text);
}

std::string ReportFileText(const ReportContent& report, platform::TypeProvider& icons) {
    std::string text;
    WriteReportText(report, icons, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

std::vector<clsFiles> LoadRecords(const lattamer::CXmlElement& root) {
    std::vector<clsFiles> records;
    records.reserve(static_cast<std::size_t>(root.NodeCount()));
    for (const std::shared_ptr<lattamer::CXmlElement>& child : root) {
        platform::DoEvents();
        records.emplace_back().FromXML(*child);
    }
    return records;
}

void ReleaseGradually(std::shared_ptr<lattamer::CXmlElement> root) {
    if (!root || root.use_count() > 1) {
        return;
    }
    // One row element (and its fields) at a time, from the end, so nothing moves.
    for (std::int32_t n = root->NodeCount(); n > 0; --n) {
        root->RemoveNode(n);
        if ((n & 1023) == 0) {
            platform::DoEvents();
        }
    }
}

namespace {

constexpr std::size_t kMaxCellBytes = 64 * 1024;
// Room for a row of 31 full cells and its markup, twice over (the reader keeps what follows an
// unfinished child until it reads it again), and a piece of the file.
constexpr std::size_t kMaxPendingBytes = 8 * 1024 * 1024;

// Turns the children of a report file's outermost element into rows of a staged report as the XML
// reader hands them over, each into one record that is reused for the next. The order of the
// errors stays that of reading the whole file first: a conversion error is kept until the reader
// has checked the rest of the file, and rows are only staged while the outermost element is `grid`.
class ReportStager {
  public:
    ReportStager(const ReportTable& filesLayout, const ReportTable& driveLayout,
                 const ReportTable& folderLayout)
        : m_reader([this](std::shared_ptr<lattamer::CXmlElement> child) { Take(*child); }) {
        m_staged.lvFiles = EmptyLike(filesLayout);
        m_staged.lvReport = EmptyLike(driveLayout);
        m_staged.lvFolderReport = EmptyLike(folderLayout);
        for (std::size_t n = 0; n < kShownReportColumns; ++n) {
            m_columns[n] = m_staged.lvFiles.ColumnIndex("Col" + std::to_string(n + 1));
        }
    }

    void Feed(std::string_view bytes) {
        RefuseControlBytes(bytes);
        m_fed += bytes.size();
        m_reader.Feed(bytes);
        // A row's element holds 31 cells of at most kMaxCellBytes each: a child still open after
        // far more than that is no report row, and is not read any further into memory.
        if (m_reader.PendingBytes() > kMaxPendingBytes) {
            throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                                  "Invalid file format: an element of the file is larger than " +
                                      std::to_string(kMaxPendingBytes >> 20) +
                                      " MB, which no report row is");
        }
        // Text between the rows is kept as the outermost element's own: a cell's limit holds.
        if (m_reader.Root()->Body().size() > kMaxCellBytes) {
            throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                                  "Invalid file format: the text between the rows holds more "
                                  "than the " +
                                      std::to_string(kMaxCellBytes) + " bytes a cell may hold");
        }
    }

    StagedReport Finish() {
        m_reader.Finish();
        m_staged.root = m_reader.Root();
        // Any well-formed XML would give some tree; only a `grid` is a report.
        if (m_staged.root->Name() != "grid") {
            throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                                  "Invalid file format: the outermost element is <" +
                                      m_staged.root->Name() + ">, not <grid>: not a report file");
        }
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        if (!m_first) {
            return std::move(m_staged);
        }
        const clsFiles& first = *m_first;
        m_staged.currentPath = first.Parent();
        // The drive of the path by the path rules of this platform ("/", "C:\"); the folder icon
        // is the folder's own.
        m_staged.driveIconPath = platform::DriveRootOf(m_staged.currentPath);
        m_staged.folderIconPath = m_staged.currentPath;
        m_staged.lblDrive = first.DeviceName();
        const std::string_view driveValues[] = {
            first.DeviceType(), first.FileSystem(), first.SerialNumber(), first.Cluster(),
            first.TotalSize(),  first.UsedSpace(),  first.FreeSpace(),
        };
        for (std::size_t i = 0; i < std::size(kDriveLabels); ++i) {
            AddPair(m_staged.lvReport, kDriveLabels[i], driveValues[i]);
        }
        m_staged.lblFolder = first.FolderName();
        const std::string folderCount = std::to_string(first.FolderCount());
        const std::string fileCount = std::to_string(first.FileCount());
        const std::string_view folderValues[] = {
            folderCount,
            fileCount,
            first.FolderTotalSize(),
            first.FolderAllocatedSpace(),
            first.FolderLostSpace(),
            first.PercentofDrive(),
        };
        for (std::size_t i = 0; i < std::size(kFolderLabels); ++i) {
            AddPair(m_staged.lvFolderReport, kFolderLabels[i], folderValues[i]);
        }
        return std::move(m_staged);
    }

  private:
    // XML allows no control character but TAB, CR and LF: a file that holds another (a NUL) is
    // refused as soon as the piece holding it comes in.
    void RefuseControlBytes(std::string_view bytes) const {
        static constexpr auto kRefused = [] {
            std::array<bool, 256> table{};
            for (int c = 0; c < 0x20; ++c) {
                table[static_cast<std::size_t>(c)] = c != '\t' && c != '\r' && c != '\n';
            }
            return table;
        }();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (kRefused[byte]) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02X", byte);
                throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                                      std::string("Invalid file format: the byte ") + code +
                                          " at offset " + std::to_string(m_fed + i) +
                                          " is a control character that XML does not allow");
            }
        }
    }

    void Take(const lattamer::CXmlElement& child) {
        platform::DoEvents();
        if (m_failure) {
            return;
        }
        // No cell of a report needs more than kMaxCellBytes (a path component is at most 255
        // bytes): a larger one is refused before it becomes a row.
        for (const std::shared_ptr<lattamer::CXmlElement>& field : child) {
            if (field->Body().size() > kMaxCellBytes) {
                throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                                      "Invalid file format: the <" + field->Name() + "> of row " +
                                          std::to_string(m_reader.ChildCount()) + " holds " +
                                          std::to_string(field->Body().size()) +
                                          " bytes, more than the " + std::to_string(kMaxCellBytes) +
                                          " a cell may hold");
            }
        }
        if (!m_grid) {
            m_grid = m_reader.Root()->Name() == "grid";
        }
        if (!*m_grid) {
            return;  // refused once the file is checked
        }
        // Every field starts from its default; the texts keep their room from the last row.
        m_record = m_blank;
        try {
            m_record.FromXML(child);
        } catch (const platform::Error&) {
            m_failure = std::current_exception();
            m_staged.lvFiles.ClearRows();
            return;
        }
        // A row names one entry of its parent folder: a name that could lead a file action
        // elsewhere ("../x", "a/b", "..") is no report's. An empty name stays a row without a file.
        const std::string& name = m_record.FileName();
        if (!name.empty() && !platform::IsSingleComponent(name)) {
            m_failure = std::make_exception_ptr(platform::Error(
                platform::errnum::kInvalidFileFormat, "LoadFileToGrid",
                "Invalid file format: the name \"" + name + "\" of row " +
                    std::to_string(m_reader.ChildCount()) +
                    " is not the name of one file (a name holds no \"/\" and is not \".\" or "
                    "\"..\")"));
            m_staged.lvFiles.ClearRows();
            return;
        }
        if (!m_first) {
            m_first = m_record;
        }
        AddRow(m_record);
    }

    void AddRow(const clsFiles& record) {
        ReportTable& files = m_staged.lvFiles;
        const std::size_t row = files.AddRow({}, record.FileName(), record.Icon());
        auto set = [&](ReportColumnPosition n, std::string_view text) {
            if (m_columns[n] >= 0) {
                files.SetCell(row, static_cast<std::size_t>(m_columns[n]), text);
            }
        };
        char digits[16];
        auto decimal = [&](std::int32_t value) {
            return std::string_view(digits,
                                    std::to_chars(digits, digits + sizeof digits, value).ptr);
        };
        set(kAltNameColumn, record.Alternate());
        set(kFoldersColumn, decimal(record.Folders()));
        set(kFilesColumn, decimal(record.Files()));
        set(kSizeColumn, record.FileSize());
        set(kAllocatedColumn, record.FileSizeAllocated());
        set(kLostColumn, record.FileSizeLost());
        set(kPercentColumn, record.FileSizePercent());
        set(kTypeColumn, record.FileType());
        set(kParentColumn, record.Parent());
        set(kCreatedColumn, platform::FormatGeneralDate(record.CreationTime()));
        set(kAccessedColumn, platform::FormatGeneralDate(record.LastAccessTime()));
        set(kModifiedColumn, platform::FormatGeneralDate(record.LastWriteTime()));
        set(kAttributesColumn, record.Attributes());
    }

    lattamer::XmlChildReader m_reader;
    std::uint64_t m_fed = 0;  // bytes fed so far
    StagedReport m_staged;
    int m_columns[kShownReportColumns];
    const clsFiles m_blank;
    clsFiles m_record;
    std::optional<clsFiles> m_first;
    std::optional<bool> m_grid;
    std::exception_ptr m_failure;
};

}  // namespace

StagedReport StageReport(std::string_view fileBytes, const ReportTable& filesLayout,
                         const ReportTable& driveLayout, const ReportTable& folderLayout) {
    ReportStager stager(filesLayout, driveLayout, folderLayout);
    stager.Feed(fileBytes);
    return stager.Finish();
}

StagedReport LoadReportFile(const std::string& path, const ReportTable& filesLayout,
                            const ReportTable& driveLayout, const ReportTable& folderLayout) {
    ReportStager stager(filesLayout, driveLayout, folderLayout);
    // The reader's error waits until the file has been read to its end: an error in reading the
    // file comes first, as when the whole file is read before it is parsed.
    std::exception_ptr readerError;
    ReadReportFile(path, [&](std::string_view piece) {
        if (readerError) {
            return;
        }
        try {
            stager.Feed(piece);
        } catch (const platform::Error& error) {
            // What no report can hold (a control byte, an element beyond any row's size) ends the
            // reading at once: the rest of such a file may be gigabytes.
            if (error.Number() == platform::errnum::kInvalidFileFormat) {
                constexpr std::string_view kHead = "Invalid file format: ";
                std::string description = error.Description();
                if (description.rfind(kHead, 0) == 0) {
                    description.insert(kHead.size(), path + ": ");
                }
                throw platform::Error(error.Number(), error.Source(), description);
            }
            readerError = std::current_exception();
        }
    });
    if (readerError) {
        std::rethrow_exception(readerError);
    }
    return stager.Finish();
}

}  // namespace quillet
