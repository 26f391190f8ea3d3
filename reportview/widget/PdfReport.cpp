// The printed report written to a PDF file, and the safe way every PDF file is written.
#include "reportview/widget/PdfReport.h"

#include <sys/stat.h>

#include <QtCore/QIODevice>
#include <QtCore/QLocale>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "reportview/core/PrintedReport.h"
#include "reportview/widget/QtDrawingSurface.h"

namespace quillet {

namespace {

// The PDF writer's output, handed on to the safe replace's sink as it comes. A write that fails
// (the disk is full) is kept and raised once the writer is done: Qt's writer goes on regardless,
// and an exception must not pass through it.
class SinkDevice final : public QIODevice {
  public:
    explicit SinkDevice(const platform::ByteSink& sink) : m_sink(sink) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    void RaiseFailure() const {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_failure) {
            return -1;
        }
        try {
            m_sink(std::string_view(data, static_cast<std::size_t>(size)));
        } catch (...) {
            m_failure = std::current_exception();
            return -1;
        }
        return size;
    }

  private:
    const platform::ByteSink& m_sink;
    std::exception_ptr m_failure;
};

platform::Error CannotWrite(const std::string& fileName, const std::string& reason) {
    return platform::Error(482, "PrintReport",
                           "Printer error: cannot write " + fileName + ": " + reason);
}

std::string Reason(int error, const std::string& target) {
    if (error == platform::kNotARegularFile) {
        return target + " is not a regular file and is left as it is";
    }
    if (error == platform::kReadOnlyFile) {
        return target + " is read-only for you and is left as it is";
    }
    return std::strerror(error);
}

// What would be refused anyway, found before anything is drawn: a target that is not a regular
// file, one the user may not write, or a folder that is not there.
void CheckTarget(const std::string& fileName) {
    std::string target;
    if (const int error = platform::FollowLinks(fileName, target); error != 0) {
        throw CannotWrite(fileName, Reason(error, target));
    }
    struct stat facts {};
    if (::stat(target.c_str(), &facts) == 0) {
        if (!S_ISREG(facts.st_mode)) {
            throw CannotWrite(fileName, Reason(platform::kNotARegularFile, target));
        }
        return;  // a read-only file is found by the replace itself
    }
    if (errno != ENOENT) {
        throw CannotWrite(fileName, Reason(errno, target));
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    if (::stat(folder.c_str(), &facts) != 0) {
        throw CannotWrite(fileName, Reason(errno, target));
    }
    if (!S_ISDIR(facts.st_mode)) {
        throw CannotWrite(fileName, Reason(ENOTDIR, target));
    }
}

}  // namespace

int WritePdfFile(const std::string& fileName, const std::function<int(QPdfWriter& writer)>& draw) {
    CheckTarget(fileName);
    int pages = 0;
    platform::ReplaceOptions options;
    options.honourReadOnly = true;
    std::string target;
    const int error = platform::ReplaceFile(
        fileName,
        [&](const platform::ByteSink& sink) {
            SinkDevice device(sink);
            {
                QPdfWriter writer(&device);
                pages = draw(writer);
            }
            device.RaiseFailure();
        },
        options, &target);
    if (error != 0) {
        throw CannotWrite(fileName, Reason(error, target));
    }
    return pages;
}

int PrintReportToPdf(const ReportView& view, const std::string& fileName,
                     platform::DateTime printedAt) {
    return WritePdfFile(fileName, [&](QPdfWriter& writer) {
        writer.setCreator("Dunmere Analyst");
        writer.setTitle("Scan Analysis Report - " + QString::fromStdString(view.CurrentPath()));
        const QPageSize paper(QLocale().measurementSystem() == QLocale::ImperialUSSystem
                                  ? QPageSize::Letter
                                  : QPageSize::A4);
        writer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QtDrawingSurface surface(writer);
        PrintWholeReport(surface, view, printedAt);
        return surface.Page();
    });
}

}  // namespace quillet
