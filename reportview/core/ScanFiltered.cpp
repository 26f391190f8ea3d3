// The filtered searches: by name pattern, by size, by share of the drive and by date. They share
// one walk over the folder tree that lists, folder by folder, the files whose names match a
// pattern, applies the search's test to each and adds a row for each file that passes. Folders are
// never tested and never listed themselves.
//
// The walk goes on past what it cannot read: a folder that cannot be opened or listed is left out
// with everything below it, and a file that is gone (or cannot be looked at) by the time it is
// tested is left out; the report then covers what could be read. Only a volume that does not
// answer ends the scan, so the user hears about it.
//
// A cancel is noticed at the next matching file: the walk writes its cancel text and ends there.
// The folders still to walk would each stop at their first matching file with the same text, so
// once a cancel has been noticed they are not entered at all. When the disk reading
// notices the cancel first, what it has not read lists as empty; the walk then ends without a
// matching file and writes the text at its end. The steps it shares with the duplicate search's
// counting walk are in FilteredWalkSteps.h.
#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/Host.h"
#include "reportview/core/FilteredWalkSteps.h"
#include "reportview/core/FolderWalk.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

// A number as a person writes it: no exponent, no trailing zeros, at most 15 significant digits,
// with the locale's decimal separator ("100", "1.5", "0.25").
std::string PlainDecimal(double value) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    if (text.find('e') != std::string::npos) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        text.assign(buffer, result.ptr);
    }
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        text.replace(point, 1, platform::CurrentConventions().decimalSeparator);
    }
    return text;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

void ReportView::ScanByType(const std::string& path) {
    WalkMatchingFiles(path, FileTest::Type, "Scan for " + m_szFileExtension + " files cancelled.");
}

void ReportView::ScanBySize(const std::string& path) {
    WalkMatchingFiles(path, FileTest::Size,
                      std::string(m_bFileSizeGreaterThan ? "Scan for files greater than "
                                                         : "Scan for files less than ") +
                          PlainDecimal(m_dblFileSize / 1024) + " KB cancelled.");
}

void ReportView::ScanByPctOfDrive(const std::string& path) {
    WalkMatchingFiles(path, FileTest::PctOfDrive,
                      std::string(m_bFileSizeGreaterThan ? "Scan for files greater than "
                                                         : "Scan for files less than ") +
                          PlainDecimal(m_dblFileSizePercent) + "% of drive cancelled.");
}

void ReportView::ScanByDate(const std::string& path) {
    WalkMatchingFiles(path, FileTest::Date,
                      "Scan for files between " + platform::FormatGeneralDate(m_dtFromFileDate) +
                          " and " + platform::FormatGeneralDate(m_dtToFileDate) + " cancelled.");
}

platform::DateTime ReportView::MonthsBefore(platform::DateTime date, int months) {
    const platform::CivilTime day = platform::ToCivil(date);
    const int monthIndex = day.year * 12 + (day.month - 1) - months;
    platform::CivilTime target;
    target.year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    target.month = monthIndex - target.year * 12 + 1;
    target.day = std::min(day.day, DaysInMonth(target.year, target.month));
    return platform::FromCivil(target);
}

void ReportView::SetDateRange() {
    // The range starts at midnight and ends now, so what changed today is in "the last N days".
    const platform::DateTime now = platform::Now();
    const platform::CivilTime civil = platform::ToCivil(now);
    const platform::DateTime today =
        platform::FromCivil({civil.year, civil.month, civil.day, 0, 0, 0});
    switch (m_nFileDateParam) {
        case LastMonths:
            m_dtToFileDate = now;
            m_dtFromFileDate = MonthsBefore(today, m_nFileDateValue);
            break;
        case LastDays:
            m_dtToFileDate = now;
            m_dtFromFileDate = today - m_nFileDateValue;
            break;
        default:
            // BetweenDates and any other value: the range the host set.
            break;
    }
}

// The filtered walk's visitor: a folder's matching files as rows, then its subfolders; the shares
// of a folder's rows once the walk leaves it.
struct ReportView::MatchingFilesVisitor : FilteredWalkSteps<MatchingFilesVisitor> {
    ReportView& view;
    FolderWalk& walk;
    const FileTest test;
    const std::string& cancelText;
    std::string scanningText;

    WalkStep Enter(platform::FolderId folder, std::size_t& subFolderCount) {
        std::size_t fileCount = 0;
        if (!ReadCounts(folder, fileCount, subFolderCount)) {
            return WalkStep::Return;  // not readable: nothing of it is listed
        }
        scanningText.assign("Scanning: ").append(walk.Path());
        if (!ListFiles(folder, fileCount)) {
            return WalkStep::Stop;
        }
        // Done with the files here (the duplicate search still holds views of every name).
        if (test != FileTest::Duplicate) {
            fs.ReleaseFiles(folder);
        }
        return WalkStep::Descend;
    }

    void Leave(platform::FolderId folder) {
        view.FillShares(folder);  // its total is known now
    }

    void YieldToHost() { view.YieldToHost(); }

    // Adds a row for each file of the folder that passes the search's test. False once a cancel
    // has been noticed.
    bool ListFiles(platform::FolderId folder, std::size_t fileCount) {
        // The search for duplicates lists every file; the type search lists what its pattern
        // names.
        const std::string_view pattern = test == FileTest::Type
                                             ? std::string_view(view.m_szFileExtension)
                                             : std::string_view("*.*");
        const bool matchAll = pattern == "*.*";
        // The drive that holds the folder's files, looked up once per folder.
        std::optional<double> driveTotal;

        for (std::size_t i = 0; i < fileCount; ++i) {
            // The access object keeps the name for its lifetime: it is copied only for a row.
            std::string_view name;
            double listedSize = 0;
            try {
                name = fs.FileName(folder, i);
                if (!matchAll && !platform::MatchesPattern(name, pattern)) {
                    continue;
                }
                if (test == FileTest::Size || test == FileTest::PctOfDrive) {
                    listedSize = fs.FileSize(folder, i);
                }
            } catch (const platform::Error& error) {
                if (IsDeviceUnavailable(error)) {
                    throw;
                }
                continue;
            }
            if (view.NoticeCancel(cancelText)) {
                return false;
            }
            view.m_szStatus = scanningText;
            view.YieldToHost();
            if (Passes(name, listedSize, driveTotal)) {
                AddRow(folder, i, name);
            }
            view.YieldToHost();
        }
        return true;
    }

    // The search's test on what the listing gave; the date test is made in AddRow, once the
    // file's facts are read.
    bool Passes(std::string_view name, double listedSize, std::optional<double>& driveTotal) {
        switch (test) {
            case FileTest::Type:
            case FileTest::Date:
                return true;
            case FileTest::Size:
                return view.m_bFileSizeGreaterThan ? listedSize > view.m_dblFileSize
                                                   : listedSize < view.m_dblFileSize;
            case FileTest::PctOfDrive: {
                if (!driveTotal) {
                    try {
                        driveTotal = fs.GetDrive(fs.GetDriveName(walk.Path())).totalSize;
                    } catch (const platform::Error& error) {
                        if (IsDeviceUnavailable(error)) {
                            throw;
                        }
                        driveTotal = 0;
                    }
                }
                // A drive that reports no size gives no share: its files are not listed.
                if (*driveTotal <= 0) {
                    return false;
                }
                const double share = 100 * listedSize / *driveTotal;
                return view.m_bFileSizeGreaterThan ? share > view.m_dblFileSizePercent
                                                   : share < view.m_dblFileSizePercent;
            }
            case FileTest::Duplicate:
                return view.m_nameViews.find(name) != view.m_nameViews.end();
        }
        return false;
    }

    void AddRow(platform::FolderId folder, std::size_t index, std::string_view name) {
        // The facts the listing read: no further look at the file. A file whose facts cannot be
        // given (gone since the listing) is left out.
        std::optional<platform::ItemFacts> facts;
        try {
            facts = fs.FileFacts(folder, index);
        } catch (const platform::Error& error) {
            if (IsDeviceUnavailable(error)) {
                throw;
            }
        }
        if (facts && test == FileTest::Date) {
            platform::DateTime time = 0;
            switch (view.m_nFileDateType) {
                case CreatedDate:
                    time = facts->created;
                    break;
                case LastAccessedDate:
                    time = facts->accessed;
                    break;
                case LastModified:
                    time = facts->modified;
                    break;
                default:
                    facts.reset();  // no such time: no file passes
                    break;
            }
            if (facts && !(view.m_dtFromFileDate <= time && time <= view.m_dtToFileDate)) {
                facts.reset();
            }
        }
        if (!facts) {
            return;
        }
        ReportItem item;
        item.name = std::string(name);
        item.shortName = std::string(fs.FileShortName(folder, index));
        item.parentPath = walk.Path();
        item.size = facts->size;
        item.facts = facts;
        item.parentFolder = folder;
        view.AddReportRow(item);
        // "*.*" in the type search lists every file as a row, but counts none of them in the
        // totals.
        // A further name of a hard-linked file counts as a file but adds no size.
        if (test != FileTest::Type || view.m_szFileExtension != "*.*") {
            ScanTotals& totals = view.m_oTotals;
            ++totals.m_lFileCount;
            if (!fs.FileStorageOf(folder, index).counted) {
                view.NoteFurtherName(fs, folder, index, walk.Path());
            } else {
                totals.m_dblMatchedSize += facts->size;
                if (view.HasAllocation()) {
                    totals.m_dblMatchedAllocated += view.FileAllocated(facts->size, facts->stored);
                }
            }
        }
    }
};

// Lists the matching files of the folder at `path` and its subtree. A folder that cannot be found
// or read is left out.
void ReportView::WalkMatchingFiles(const std::string& path, FileTest test,
                                   const std::string& cancelText) {
    m_szSearchCancelText = cancelText;
    platform::FolderId folder = 0;
    try {
        folder = m_oFileSystem->GetFolder(path);
    } catch (const platform::Error& error) {
        if (IsDeviceUnavailable(error)) {
            throw;
        }
        return;
    }
    // The duplicate search counted the tree in its first pass: its listing pass adds nothing.
    FolderWalk walk(*m_oFileSystem, test == FileTest::Duplicate ? nullptr : &m_oProgress);
    MatchingFilesVisitor visitor{{*m_oFileSystem}, *this, walk, test, cancelText, {}};
    try {
        walk.Run(folder, visitor);
    } catch (...) {
        FillAllShares();
        throw;
    }
    FillAllShares();
    // A cancel that the disk reading noticed first leaves the rest of the tree listed as empty, so
    // no matching file would write the text.
    NoticeCancel(cancelText);
}

}  // namespace quillet
