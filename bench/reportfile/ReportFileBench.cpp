// Saving a report of 100,000 rows to a report file and loading it back, as the control does
// (SaveGridToFile: the text made from the tables and written safely as it is made; LoadFileToGrid:
// read, parse, convert, stage).
// The report is built in memory with cells like a scan's: names, sizes with units and grouping,
// percentages, types, parents, dates and attributes, and full drive and folder tables.
//
//   report_file_bench [benchmark options]      the save and load benchmarks
//   report_file_bench --write FILE [ROWS]      writes the report file once (for compare.sh), of
//                                              100,000 rows or ROWS
//   report_file_bench --load FILE              loads FILE once as the control does (for timing
//                                              beside xmllint and pugixml); prints the rows and the
//                                              bytes the staged report table holds
//   report_file_bench --pugixml FILE           parses FILE into pugixml's DOM once, for comparison
//   report_file_bench --load-nothing           starts and ends: the memory a load stands on
//
// Goals: load within three times `xmllint --noout` on the same file and within 0.7 times pugixml's
// parse into its DOM; the load's peak memory the staged report's own plus a small constant; save
// at least as fast as load.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/TypeProvider.h"
#include "reportview/core/ReportFile.h"

namespace {

// The rows of the report: 100,000 for the benchmarks, or as many as --write is asked for.
std::size_t g_rows = 100000;

// The three tables with the control's columns and no rows.
struct Layouts {
    Layouts() {
        platform::SetConventions(platform::UsEnglishConventions());
        for (int i = 1; i <= 14; ++i) {
            files.AddColumn("Col" + std::to_string(i), "", 1200, quillet::Alignment::Left);
        }
        files.AddColumn("", "", 0, quillet::Alignment::Left);
        for (quillet::ReportTable* table : {&drive, &folder}) {
            table->AddColumn("Col1", "", 900, quillet::Alignment::Left);
            table->AddColumn("Col2", "", 1000, quillet::Alignment::Right);
        }
    }
    quillet::StagedReport Load(const std::string& path) const {
        return quillet::LoadReportFile(path, files, drive, folder);
    }

    quillet::ReportTable files;
    quillet::ReportTable drive;
    quillet::ReportTable folder;
};

// Bytes a file of `size` bytes takes in 4 KB clusters.
double Allocated4k(double size) {
    const auto bytes = static_cast<std::uint64_t>(size);
    return static_cast<double>((bytes + 4095) / 4096 * 4096);
}

struct Report : Layouts {
    Report() {
        const char* driveRows[][2] = {
            {"Drive type: ", "Fixed Drive"},    {"File system: ", "ext4"},
            {"Serial number: ", "-17265536"},   {"Cluster size: ", "4 KB"},
            {"Total size: ", "488,245,288 KB"}, {"Used space: ", "301,114,020 KB"},
            {"Free space: ", "187,131,268 KB"},
        };
        for (const auto& [label, value] : driveRows) {
            drive.SetCell(drive.AddRow({}, label), 1, value);
        }
        const char* folderRows[][2] = {
            {"Folder count: ", "1234"},           {"File count: ", "100000"},
            {"Total size: ", "12,345,678.12 KB"}, {"Allocated size: ", "12,400,000.00 KB"},
            {"Lost space: ", "54,321.88 KB"},     {"% of drive: ", "2.53%"},
        };
        for (const auto& [label, value] : folderRows) {
            folder.SetCell(folder.AddRow({}, label), 1, value);
        }
        const char* types[] = {"plain text document", "JPEG image", "PDF document", "File Folder"};
        const char* extensions[] = {".txt", ".jpg", ".pdf", ""};
        const char* attributes[] = {"Archive ", "Normal", "Read-Only Archive ", "Directory "};
        char text[160];
        for (std::size_t i = 0; i < g_rows; ++i) {
            const int kind = static_cast<int>(i % 4);
            std::snprintf(text, sizeof text, "report file %06zu%s", i, extensions[kind]);
            const std::string name = text;
            std::snprintf(text, sizeof text, "/home/user/projects/module%03zu/src", i / 500);
            const std::string parent = text;
            const std::size_t row = files.AddRow(parent + "/" + name + "/" + name, name, kind);
            const double size = static_cast<double>((i * 7919) % 50000000);
            const double allocated = Allocated4k(size);
            const platform::DateTime date =
                platform::FromCivil({2020 + static_cast<int>(i % 5), 1 + static_cast<int>(i % 12),
                                     1 + static_cast<int>(i % 28), static_cast<int>(i % 24),
                                     static_cast<int>(i % 60), static_cast<int>(i * 7 % 60)});
            const std::string cells[] = {
                name.substr(0, 12),
                kind == 3 ? std::to_string(i % 40) : "0",
                kind == 3 ? std::to_string(i % 900) : "0",
                platform::FormatNumber(size / 1024, "###,##0 KB"),
                platform::FormatNumber(allocated / 1024, "###,##0 KB"),
                platform::FormatNumber((allocated - size) / 1024, "###,##0.00 KB"),
                platform::FormatNumber(static_cast<double>(i % 10000) / 100, "##0.00") + "%",
                types[kind],
                parent,
                platform::FormatGeneralDate(date),
                platform::FormatGeneralDate(date + 3.25),
                platform::FormatGeneralDate(date + 1.5),
                attributes[kind],
            };
            for (std::size_t c = 0; c < std::size(cells); ++c) {
                files.SetCell(row, c + 1, cells[c]);
            }
        }
    }

    quillet::ReportContent Content() const {
        return {files, drive, folder, "Drive: data (/home)", "Folder: projects"};
    }
    // Saves as the control does; returns the number of bytes written.
    std::size_t Save(const std::string& path) const {
        const auto icons = platform::CreatePlainTypeProvider();
        std::size_t bytes = 0;
        quillet::WriteReportFile(path, [&](const quillet::ByteSink& sink) {
            quillet::WriteReportText(Content(), *icons, [&](std::string_view piece) {
                bytes += piece.size();
                sink(piece);
            });
        });
        return bytes;
    }
};

const Report& TheReport() {
    static const Report report;
    return report;
}

std::string BenchFile() {
    return "/tmp/report_file_bench_" + std::to_string(::getpid()) + ".xml";
}

void BM_SaveReport(benchmark::State& state) {
    const Report& report = TheReport();
    const std::string path = BenchFile();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = report.Save(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["rows"] = static_cast<double>(g_rows);
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadReport(benchmark::State& state) {
    const Report& report = TheReport();
    const std::string path = BenchFile();
    const std::size_t bytes = report.Save(path);
    for (auto _ : state) {
        quillet::StagedReport staged = report.Load(path);
        benchmark::DoNotOptimize(staged.lvFiles.RowCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        char* end = nullptr;
        const unsigned long long rows = std::strtoull(argv[3], &end, 10);
        if (*argv[3] == 0 || *end != 0 || rows == 0) {
            std::cerr << "report_file_bench: ROWS is a number of rows, not '" << argv[3] << "'\n";
            return 2;
        }
        g_rows = static_cast<std::size_t>(rows);
        argc = 3;
    }
    if (argc == 2 && std::strcmp(argv[1], "--load-nothing") == 0) {
        // The program's own memory, which a load's peak stands on.
        std::cout << Layouts().files.ColumnCount() << " columns\n";
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--pugixml") == 0) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_file(argv[2]);
        if (!result) {
            std::cerr << "pugixml: " << result.description() << '\n';
            return 1;
        }
        const pugi::xml_node grid = document.child("grid");
        std::cout << std::distance(grid.begin(), grid.end()) << " rows\n";
        return 0;
    }
    if (argc == 3 &&
        (std::strcmp(argv[1], "--write") == 0 || std::strcmp(argv[1], "--load") == 0)) {
        try {
            if (std::strcmp(argv[1], "--write") == 0) {
                TheReport().Save(argv[2]);
            } else {
                const quillet::StagedReport staged = Layouts().Load(argv[2]);
                std::cout << staged.lvFiles.RowCount() << " rows, table "
                          << staged.lvFiles.MemoryUsage() << " bytes\n";
            }
        } catch (const platform::Error& error) {
            std::cerr << platform::FormatError(error) << '\n';
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
