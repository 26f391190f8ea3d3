/*
 * Supplies the tables, cell values and expected text that report file tests compare. A test fills
 * Tables, bundles it with Content or stages bytes against it with Stage, and reads tables back as
 * plain strings through RowCells and Pairs. NodeLine repeats the fixed values of FileCells,
 * FullScanSideTables and the captions, so a change to one of them has to be made in NodeLine too.
 * ReportFileTest sets the conventions around each test and owns its temporary folder.
 */
#pragma once
// Test support for report files: the three tables with the columns the control gives them, rows
// and pairs read back, a row's element text, icons by name, and the fixture of the report-file
// tests (US English conventions, a temporary folder of its own). Shared by ReportFileTest and
// ReportViewFileTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Formats.h"
#include "platform/TypeProvider.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportFile.h"
#include "reportview/core/ReportTable.h"

namespace quillet::testing {

inline constexpr std::uint32_t kParseError = 0x80040009;
inline constexpr std::uint32_t kEmptyData = 0x8004000D;

// Icons by name: folders 1, ".txt" 2, everything else 3; counts the questions asked.
class FakeIcons final : public platform::TypeProvider {
  public:
    std::string TypeName(std::string_view fileName) override {
        return platform::UnknownTypeName(fileName);
    }
    int IconIndex(std::string_view fileName, bool isFolder) override {
        // Raised before the branch, so questions about folders count too; TypeName leaves it
        // alone.
        ++questions;
        if (isFolder) {
            return 1;
        }
        return platform::ExtensionOf(fileName) == "txt" ? 2 : 3;
    }
    int questions = 0;
};

// The three tables with the columns the control gives them.
struct Tables {
    Tables() {
        // Col1 to Col14 take the name and the 13 cells of FileCells. The fifteenth column, added
        // after the loop, has an empty name and 0 in place of 1200.
        for (int i = 1; i <= 14; ++i) {
            files.AddColumn("Col" + std::to_string(i), "", 1200, quillet::Alignment::Left);
        }
        files.AddColumn("", "", 0, quillet::Alignment::Left);
        files.SortKey(8);
        files.Sorted(true);
        // Loops over pointers so that the members themselves get the columns; a braced list of
        // tables would hold copies.
        for (ReportTable* table : {&drive, &folder}) {
            table->AddColumn("Col1", "", 900, quillet::Alignment::Left);
            table->AddColumn("Col2", "", 1000, quillet::Alignment::Right);
        }
    }

    // Appends a row: name, then the cells "Alt Name" ... "Attributes".
    void AddRow(std::string_view name, const std::vector<std::string>& cells) {
        // The key derives from the name alone, "a.txt" giving "a.txt-key", so two rows of the same
        // name get the same key. Cells are set through the returned index, without assuming that a
        // new row of this sorted table comes last.
        const std::size_t row = files.AddRow(std::string(name) + "-key", name, 0);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Column 0 already holds the name, so cells[0] goes to column 1 and the last of 13
            // cells to column 13.
            files.SetCell(row, i + 1, cells[i]);
        }
    }
    static void AddPair(ReportTable& table, std::string_view label, std::string_view value) {
        // Unlike file rows, pairs have an empty key; the label is the row's text and the value
        // goes to column 1.
        table.SetCell(table.AddRow({}, label), 1, value);
    }
    // Appends to both side tables, so a second call would double the rows. The figures are fixed
    // text but agree with each other: 600 + 400 = 1,000 KB, 12.00 - 10.00 = 2.00 KB lost, and 10
    // of 1,000 KB is 1.00%.
    void FullScanSideTables() {
        AddPair(drive, "Drive type: ", "Fixed Drive");
        AddPair(drive, "File system: ", "ext4");
        AddPair(drive, "Serial number: ", "-1234");
        AddPair(drive, "Cluster size: ", ".5 KB");
        AddPair(drive, "Total size: ", "1,000 KB");
        AddPair(drive, "Used space: ", "600 KB");
        AddPair(drive, "Free space: ", "400 KB");
        AddPair(folder, "Folder count: ", "2");
        AddPair(folder, "File count: ", "5");
        AddPair(folder, "Total size: ", "10.00 KB");
        AddPair(folder, "Allocated size: ", "12.00 KB");
        AddPair(folder, "Lost space: ", "2.00 KB");
        AddPair(folder, "% of drive: ", "1.00%");
    }
    ReportContent Content() const { return {files, drive, folder, driveCaption, folderCaption}; }
    // The tables are const here, so staging cannot change them; the outcome is in the returned
    // StagedReport.
    StagedReport Stage(std::string_view bytes) const {
        return quillet::StageReport(bytes, files, drive, folder);
    }

    ReportTable files;
    ReportTable drive;
    ReportTable folder;
    std::string driveCaption = "Drive: data (/data)";
    std::string folderCaption = "Folder: docs";
};

// Gives 13 cells in the column order AddRow expects, from the alternate name to the attributes.
// The order is also that of the elements in NodeLine.
inline std::vector<std::string> FileCells(const std::string& alt, const std::string& type,
                                          const std::string& attributes) {
    return {alt,        "0",           "0",       "1 KB",       "1 KB",
            "0.50 KB",  "10.00%",      type,      "/data/docs", "12/14/2023 1:23:45 PM",
            "1/2/2024", "12:00:00 AM", attributes};
}

// Includes the name in column 0 and the unnamed last column, so a row of Tables::files gives 15
// strings.
inline std::vector<std::string> RowCells(const ReportTable& table, std::size_t row) {
    std::vector<std::string> cells;
    for (std::size_t column = 0; column < table.ColumnCount(); ++column) {
        cells.emplace_back(table.Cell(row, column));
    }
    return cells;
}

// Copies the text into strings, so the result stays valid when the table changes later.
inline std::vector<std::pair<std::string, std::string>> Pairs(const ReportTable& table) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        pairs.emplace_back(table.Text(row), table.Cell(row, 1));
    }
    return pairs;
}

// A row's element text in the small report of the tests, with its drive and folder values; blanks
// at either end of a cell are written as references.
inline std::string NodeLine(const std::string& name, const std::string& alternate, int icon,
                            const std::string& type, const std::string& attributes) {
    // The arguments are inserted as they are, so a test must pass characters that need escaping in
    // their written form. Each element is followed by a tab, the closing node included, and the
    // share name stays empty because the side tables have no such row.
    return "<node>\t<filename>" + name + "</filename>\t<alternate>" + alternate +
           "</alternate>\t<files>0</files>\t<folders>0</folders>\t<filesize>1 KB</filesize>\t"
           "<filesizeallocated>1 KB</filesizeallocated>\t<filesizelost>0.50 KB</filesizelost>\t"
           "<filesizepercent>10.00%</filesizepercent>\t<filetype>" +
           type +
           "</filetype>\t<parent>/data/docs</parent>\t"
           "<createtime>12/14/2023 1:23:45 PM</createtime>\t<lastaccesstime>1/2/2024"
           "</lastaccesstime>\t<lastwritetime>12:00:00 AM</lastwritetime>\t<attributes>" +
           attributes + "</attributes>\t<icon>" + std::to_string(icon) +
           "</icon>\t<devicename>Drive: data (/data)</devicename>\t<devicetype>Fixed Drive"
           "</devicetype>\t<filesystem>ext4</filesystem>\t<serialnumber>-1234</serialnumber>\t"
           "<totalsize>1,000 KB</totalsize>\t<usedspace>600 KB</usedspace>\t<freespace>400 KB"
           "</freespace>\t<sharename></sharename>\t<cluster>.5 KB</cluster>\t<foldername>"
           "Folder: docs</foldername>\t<foldercount>2</foldercount>\t<filecount>5</filecount>\t"
           "<percentofdrive>1.00%</percentofdrive>\t<foldertotalsize>10.00 KB</foldertotalsize>\t"
           "<folderallocatedspace>12.00 KB</folderallocatedspace>\t<folderlostspace>2.00 KB"
           "</folderlostspace>\t</node>\t";
}

class ReportFileTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::SetConventions(platform::UsEnglishConventions()); }
    // Set again afterwards so that a test that switches conventions does not affect the next one,
    // which may use another fixture.
    void TearDown() override { platform::SetConventions(platform::UsEnglishConventions()); }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no specified order; sorting lets tests compare against a fixed
        // list. Subfolders are named but not entered.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before m_folder, which is initialized from its root; members are
    // initialized in declaration order.
    dunmere::testing::TempTree m_temp{"reportfile-test"};
    std::filesystem::path m_folder{m_temp.Root()};
    FakeIcons m_icons;
};

}  // namespace quillet::testing
