#pragma once
// Report files: the report on screen written as XML text, and read back. The file is UTF-8 text
// (the system code page) without byte-order mark or declaration, every line ending in CR LF:
// "<grid>", one line per report row holding the row's record as a `node` element (clsFiles::ToXML),
// and "</grid>".
//
// These functions work on tables and texts that the caller owns and never change them: the
// control's SaveGridToFile and LoadFileToGrid (ReportFiles.cpp) put them together. Saving writes
// the bytes, as they are made, to a new file beside the target that replaces it in one step once
// it is complete; loading reads and checks the whole file into a staged report that the control
// swaps in only when everything succeeded. So a failure in either direction leaves the report on
// screen and any existing file as they were.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TypeProvider.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/clsFiles.h"
#include "reportview/core/quillet_export.h"

namespace lattamer {
class CXmlElement;
}

namespace quillet {

// The parts of the report on screen that a report file holds. The caller owns them.
struct ReportContent {
    const ReportTable& lvFiles;
    const ReportTable& lvReport;
    const ReportTable& lvFolderReport;
    std::string_view lblDrive;
    std::string_view lblFolder;
};

// One record per row of the report table, in the table's order. Drive and folder values are found
// by their labels ("Allocated size: " as a scan writes it, "Allocated space: " as a load does); a
// label that is missing gives an empty text or a count of 0, so every report can be saved. A count
// cell that is not an integer text gives 0, a date cell that is not a date text (an empty cell for
// a date that could not be read) platform::kNoDate, which the file holds as an empty element and
// a load gives back as an empty cell. The icon of each row is the provider's position
// for the row's name (a row whose type is "File Folder" asks for the folder icon).
QUILLET_EXPORT std::vector<clsFiles> BuildReportRecords(const ReportContent& report,
                                                        platform::TypeProvider& icons);

// The bytes of a report file holding `records`.
QUILLET_EXPORT std::string ReportFileText(const std::vector<clsFiles>& records);

// Receives the bytes of a report file in order, one piece at a time.
using ByteSink = std::function<void(std::string_view)>;

// Hands the bytes of a report file holding `report` to `sink` in pieces of about a megabyte:
// together the same bytes as ReportFileText(BuildReportRecords(report, icons)), written straight
// from the tables without building the records. This is what the control saves.
QUILLET_EXPORT void WriteReportText(const ReportContent& report, platform::TypeProvider& icons,
                                    const ByteSink& sink);

// All that WriteReportText hands out, as one text.
QUILLET_EXPORT std::string ReportFileText(const ReportContent& report,
                                          platform::TypeProvider& icons);

// Writes `bytes` to `path` through a new file beside it that replaces `path` only once it is
// complete and flushed to disk; a symbolic link at `path` is followed, so the file it names is
// replaced. A file that is replaced keeps its permissions; a new one gets those the umask leaves.
// On failure nothing at `path` has changed, the temporary file is gone, and the error is raised:
// 75 (path/file access error) for a target that is not a regular file or that the user may not
// write (read-only, as editors honour it), 76 (path not found), 70 (permission denied), 71 (disk
// not ready) or 57 (device I/O error), each with the path and the system's reason, from
// "SaveGridToFile".
QUILLET_EXPORT void WriteReportFile(const std::string& path, std::string_view bytes);

// As above, with bytes that are made while the file is written: `produce` is called once and hands
// its pieces to the sink it gets, which writes them to the temporary file. An error that `produce`
// raises reaches the caller unchanged, and nothing at `path` has changed.
QUILLET_EXPORT void WriteReportFile(const std::string& path,
                                    const std::function<void(const ByteSink& sink)>& produce);

// The whole content of the file at `path`. A missing file raises 53 "File not found"; what is not
// a regular file (a folder, FIFO, device) 75 before anything is read; a file whose first bytes
// show that it is not a report (LooksLikeReportStart) 321 "Invalid file format" before the rest
// is read; other failures 70, 71 or 57 with the path and the system's reason; all from
// "LoadFileToGrid". Memory that runs out raises std::bad_alloc.
QUILLET_EXPORT std::string ReadReportFile(const std::string& path);
// The same bytes handed to `sink` in order, a piece of at most a megabyte per read, with the
// host's DoEvents after each: nothing holds the whole file. The checks and errors are those
// above, each raised where the reading meets it.
QUILLET_EXPORT void ReadReportFile(const std::string& path, const ByteSink& sink);

// Whether `bytes`, the start of a file (`whole`: all of it), may begin a report file: after an
// optional byte-order mark and blanks, the start tag of `grid`, or a declaration or comment that
// leaves the question to the outermost element. An empty file passes (the reader says why it
// fails).
QUILLET_EXPORT bool LooksLikeReportStart(std::string_view bytes, bool whole);
// One record per child element of `root`, whatever its name, in document order (clsFiles::FromXML:
// 13 for a count or date that does not convert, 6 for a count beyond 32 bits).
QUILLET_EXPORT std::vector<clsFiles> LoadRecords(const lattamer::CXmlElement& root);

// Gives back the tree under `root` (when nothing else holds it) one child at a time, with the
// host's DoEvents between every thousand: a tree of a large report holds millions of elements, and
// freeing them at once would keep the host waiting.
void ReleaseGradually(std::shared_ptr<lattamer::CXmlElement> root);

// A report read from a file and fully converted, ready to take the place of the one on screen.
struct StagedReport {
    // The file's outermost element: its tag and text. Its children, the rows, were converted one
    // at a time as the file was read and let go, so a large report never holds its tree.
    std::shared_ptr<lattamer::CXmlElement> root;
    ReportTable lvFiles;
    ReportTable lvReport;
    ReportTable lvFolderReport;
    std::string lblDrive;
    std::string lblFolder;
    std::string currentPath;    // the first row's parent; "" for a report without rows
    std::string driveIconPath;  // what the drive and folder icon boxes show; "" without rows
    std::string folderIconPath;
};

// Reads the bytes of a report file (taken in the system code page, platform/CodePage.h) through
// the XML library, child by child (lattamer::XmlChildReader), and converts every record; the whole
// text is read and checked before the staged report is returned. The three staged tables get the
// columns and sort settings of the `*Layout` tables (the control's own) and are filled as a loaded
// report shows them: a row per record, seven drive rows and six folder rows from the first record,
// the fourth folder label reading "Allocated space: ". A root without children gives empty tables
// and captions. Errors reach the caller unchanged: the XML library's (an empty file: 0x8004000D
// "Unable to Parse Empty Data"), and FromXML's 13 and 6; a row whose name is not one file name
// (it holds "/" or NUL, or is "." or "..": platform::IsSingleComponent) fails in the same place
// with 321, so no file action of a loaded report reaches outside the row's folder. A text field
// written with enc='bytes' (a name that is not UTF-8, clsFiles.h) comes back byte for byte.
QUILLET_EXPORT StagedReport StageReport(std::string_view fileBytes, const ReportTable& filesLayout,
                                        const ReportTable& driveLayout,
                                        const ReportTable& folderLayout);

// Both refuse with 321 "Invalid file format", as soon as they meet it: a control character that
// XML does not allow (any below 0x20 but TAB, CR and LF), a cell of more than 64 KB, and an element
// still open after 8 MB (no row is that large), so no file can make one cell or row grow memory
// without bound; LoadReportFile then names the file and reads no further.
//
// The report file at `path` read piece by piece (ReadReportFile) into a staged report: the same
// report and the same errors as StageReport(ReadReportFile(path), ...), in the same order (the
// file's own errors first, then the reader's, then 321 for an outermost element that is not
// `grid`, then the first record's conversion error), while memory holds only the staged rows, a
// piece of the file and the row being read.
QUILLET_EXPORT StagedReport LoadReportFile(const std::string& path, const ReportTable& filesLayout,
                                           const ReportTable& driveLayout,
                                           const ReportTable& folderLayout);

}  // namespace quillet
