// Feeds arbitrary bytes to the report-file reader that LoadFileToGrid uses (StageReport). A load
// may fail with the XML library's errors or the record's 13 and 6; it must never crash, hang or
// leak. A load that succeeds must hold together: one report row per child of the root, all cells
// valid UTF-8, a short name of 14 characters, and drive and folder tables of seven and six rows
// exactly when there are rows. Saving the loaded report and loading that file must give the same
// tables again (the file format reads back what it writes).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/TypeProvider.h"
#include "reportview/core/ReportFile.h"
#include "xml/CXmlElement.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct Layouts {
    Layouts() {
        for (int i = 1; i <= 14; ++i) {
            files.AddColumn("Col" + std::to_string(i), "", 1200, quillet::Alignment::Left);
        }
        files.AddColumn("", "", 0, quillet::Alignment::Left);
        for (quillet::ReportTable* table : {&drive, &folder}) {
            table->AddColumn("Col1", "", 900, quillet::Alignment::Left);
            table->AddColumn("Col2", "", 1000, quillet::Alignment::Right);
        }
    }
    quillet::ReportTable files;
    quillet::ReportTable drive;
    quillet::ReportTable folder;
};

std::size_t Characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

bool SameTables(const quillet::ReportTable& a, const quillet::ReportTable& b) {
    if (a.RowCount() != b.RowCount() || a.ColumnCount() != b.ColumnCount()) {
        return false;
    }
    for (std::size_t row = 0; row < a.RowCount(); ++row) {
        for (std::size_t column = 0; column < a.ColumnCount(); ++column) {
            if (a.Cell(row, column) != b.Cell(row, column)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Layouts layouts;
    static const bool pinned = [] {
        platform::SetConventions(platform::UsEnglishConventions());
        return true;
    }();
    (void)pinned;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quillet::StagedReport staged;
    try {
        staged = quillet::StageReport(bytes, layouts.files, layouts.drive, layouts.folder);
    } catch (const platform::Error&) {
        return 0;
    }
    const std::size_t rows = staged.lvFiles.RowCount();
    Check(staged.root->NodeCount() == 0);  // rows are let go as they are staged
    Check(staged.lvReport.RowCount() == (rows ? 7u : 0u));
    Check(staged.lvFolderReport.RowCount() == (rows ? 6u : 0u));
    for (std::size_t row = 0; row < rows; ++row) {
        Check(Characters(staged.lvFiles.Cell(row, 1)) == quillet::clsFiles::kAlternateLength);
        for (std::size_t column = 0; column < staged.lvFiles.ColumnCount(); ++column) {
            Check(platform::IsValidUtf8(staged.lvFiles.Cell(row, column)));
        }
    }

    // What was loaded saves, and the saved file loads to the same tables.
    const auto icons = platform::CreatePlainTypeProvider();
    const quillet::ReportContent content{staged.lvFiles, staged.lvReport, staged.lvFolderReport,
                                         staged.lblDrive, staged.lblFolder};
    const std::string text = quillet::ReportFileText(quillet::BuildReportRecords(content, *icons));
    const quillet::StagedReport again =
        quillet::StageReport(text, layouts.files, layouts.drive, layouts.folder);
    Check(again.lblDrive == staged.lblDrive && again.lblFolder == staged.lblFolder);
    Check(SameTables(again.lvReport, staged.lvReport));
    Check(SameTables(again.lvFolderReport, staged.lvFolderReport));
    Check(again.lvFiles.RowCount() == rows);
    return 0;
}
