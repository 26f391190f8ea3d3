#include "cli/ExportCommand.h"

#include <ctime>
#include <exception>

#include "cli/ReportPrinter.h"
#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "reportview/core/TreeExport.h"

namespace dunmere::cli {

namespace {

// Raised out of the replacement when the scan did not give a whole tree: the temporary file goes.
struct Unfinished {};

// The export stops listening however the scan ends.
class Listening {
  public:
    Listening(quillet::ReportView& view, quillet::ScanSink& sink) : m_view(view), m_sink(sink) {
        m_view.AddScanSink(&m_sink);
    }
    ~Listening() { m_view.RemoveScanSink(&m_sink); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    quillet::ReportView& m_view;
    quillet::ScanSink& m_sink;
};

}  // namespace

std::optional<std::string> ScanWithExport(quillet::ReportView& view, const std::string& file,
                                          const std::function<void()>& scan) {
    const auto format = quillet::ExportFormatFor(file);
    if (!format) {
        return "dunmere-scan: " + VisibleText(file) + " was not written: not a format to export";
    }
    quillet::TreeExport exporter(*format, "dunmere-scan", DUNMERE_VERSION,
                                 static_cast<std::int64_t>(std::time(nullptr)));
    bool scanned = false;
    int error = 0;
    try {
        const Listening listening(view, exporter);
        // An export can be made again: the scan does not wait for it to reach the disk.
        platform::ReplaceOptions options;
        options.flush = false;
        error = platform::ReplaceFile(
            file,
            [&](const platform::ByteSink& output) {
                exporter.Output(output);
                scanned = true;
                scan();
                exporter.RethrowFailure();
                if (!exporter.Complete()) {
                    throw Unfinished{};
                }
            },
            options);
    } catch (const Unfinished&) {
        return "dunmere-scan: " + VisibleText(file) + " was not written: the scan did not complete";
    } catch (const std::exception& failure) {
        return "dunmere-scan: " + VisibleText(file) + " was not written: " + failure.what();
    }
    if (!scanned) {
        scan();
    }
    if (error != 0) {
        return platform::FormatError(platform::FileError(error, "Export", file));
    }
    return std::nullopt;
}

}  // namespace dunmere::cli
