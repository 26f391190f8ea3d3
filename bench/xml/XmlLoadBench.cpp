// How long LoadData takes over a large report file, beside pugixml reading the same bytes into
// its DOM. The document is made in memory the way the report control writes its files: a grid
// root, one node line per row (CR LF), each row holding the 31 field elements separated by TABs,
// with short texts like the report's cells (names, sizes, dates, paths).
//
// Goal: LoadData within twice pugixml's time. XmlChildReader, fed the same bytes a megabyte at a
// time and letting every row go once it is handed over, is what the report loader uses.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include <pugixml.hpp>

#include "platform/Host.h"
#include "xml/XMLDocument.h"
#include "xml/XmlChildReader.h"

namespace {

constexpr int kRows = 30000;

constexpr std::array<const char*, 31> kFields = {
    "filename",       "alternate",       "files",
    "folders",        "filesize",        "filesizeallocated",
    "filesizelost",   "filesizepercent", "filetype",
    "parent",         "createtime",      "lastaccesstime",
    "lastwritetime",  "attributes",      "icon",
    "devicename",     "devicetype",      "filesystem",
    "serialnumber",   "totalsize",       "usedspace",
    "freespace",      "sharename",       "cluster",
    "foldername",     "foldercount",     "filecount",
    "percentofdrive", "foldertotalsize", "folderallocatedspace",
    "folderlostspace"};

std::string FieldValue(int row, std::size_t field) {
    char text[128];
    switch (field) {
        case 0:
            std::snprintf(text, sizeof text, "report_%05d.txt", row);
            break;
        case 1:
            std::snprintf(text, sizeof text, "REPORT~%d.TXT", row % 10);
            break;
        case 2:
        case 3:
        case 14:
            std::snprintf(text, sizeof text, "%d", (row * 7 + static_cast<int>(field)) % 500);
            break;
        case 4:
        case 5:
        case 6:
            std::snprintf(text, sizeof text, "%d,%03d KB", 1 + row % 97, (row * 13) % 1000);
            break;
        case 7:
            std::snprintf(text, sizeof text, "%d.%02d%%", row % 100, row % 97);
            break;
        case 8:
            return "Text Document";
        case 9:
            std::snprintf(text, sizeof text, "/home/analyst/projects/set%d/data", row % 50);
            break;
        case 10:
        case 11:
        case 12:
            std::snprintf(text, sizeof text, "%d/%d/2024 %d:%02d:%02d PM", 1 + row % 12,
                          1 + row % 28, 1 + row % 12, row % 60, (row * 7) % 60);
            break;
        case 13:
            return "Archive";
        case 15:
            return "/ (sda1)";
        case 16:
            return "Fixed";
        case 17:
            return "ext4";
        case 18:
            return "1A2B-3C4D";
        case 19:
            return "487,652,112 KB";
        case 20:
            return "301,220,048 KB";
        case 21:
            return "186,432,064 KB";
        case 22:
            return "";
        case 23:
            return "4096";
        case 24:
            return "/home/analyst/projects";
        case 25:
            return "1,204";
        case 26:
            return "30,000";
        case 27:
            return "12.57%";
        default:
            return "61,298,112 KB";
    }
    return text;
}

const std::string& ReportDocument() {
    static const std::string document = [] {
        std::string data = "<grid>\r\n";
        for (int row = 0; row < kRows; ++row) {
            data += "<node>\t";
            for (std::size_t field = 0; field < kFields.size(); ++field) {
                data += '<';
                data += kFields[field];
                data += '>';
                data += FieldValue(row, field);
                data += "</";
                data += kFields[field];
                data += ">\t";
            }
            data += "</node>\t\r\n";
        }
        data += "</grid>\r\n";
        return data;
    }();
    return document;
}

void LattamerLoadData(benchmark::State& state) {
    const std::string& data = ReportDocument();
    for (auto _ : state) {
        lattamer::XMLDocument document;
        document.LoadData(data);
        if (document.Root()->NodeCount() != kRows) {
            state.SkipWithError("wrong number of rows");
            break;
        }
        benchmark::DoNotOptimize(document.Root().get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

void LattamerChildReader(benchmark::State& state) {
    const std::string& data = ReportDocument();
    for (auto _ : state) {
        std::int64_t rows = 0;
        lattamer::XmlChildReader reader(
            [&rows](std::shared_ptr<lattamer::CXmlElement> row) { rows += row->NodeCount() > 0; });
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        for (std::size_t at = 0; at < data.size(); at += kPiece) {
            reader.Feed(std::string_view(data).substr(at, kPiece));
        }
        reader.Finish();
        if (rows != kRows) {
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

// The same load with a host installed whose DoEvents does nothing: what the reader's yields (one
// per byte examined) cost a host that rate-limits inside its hook.
class IdleHost : public platform::Host {
  public:
    void DoEvents() override { benchmark::ClobberMemory(); }
};

void LattamerLoadDataWithHost(benchmark::State& state) {
    IdleHost host;
    platform::SetHost(&host);
    LattamerLoadData(state);
    platform::SetHost(nullptr);
}

void PugixmlLoadBuffer(benchmark::State& state) {
    const std::string& data = ReportDocument();
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(data.data(), data.size());
        if (!result ||
            std::distance(document.child("grid").begin(), document.child("grid").end()) != kRows) {
            state.SkipWithError("pugixml did not read the rows");
            break;
        }
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

BENCHMARK(LattamerLoadData)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlLoadBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(LattamerChildReader)->Unit(benchmark::kMillisecond);
BENCHMARK(LattamerLoadDataWithHost)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
