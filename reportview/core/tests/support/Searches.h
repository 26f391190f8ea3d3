#pragma once
// Test support: the searches of the report control as values a test can list and run in turn,
// each with a name for failure messages and the settings it writes before ExecuteScan.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Formats.h"
#include "reportview/core/ReportView.h"

namespace quillet::testing {

struct Search {
    const char* name;
    std::function<void(ReportView&)> set;
};

inline Search EverythingSearch() {
    return {"everything", [](ReportView& v) { v.FileSearchType(SearchForEverything); }};
}

inline Search TypeSearch(const char* name, std::string pattern) {
    return {name, [pattern = std::move(pattern)](ReportView& v) {
                v.FileSearchType(SearchByType);
                v.FileExtension(pattern);
            }};
}

// Files of at least (`greater`) or at most `bytes`.
inline Search SizeSearch(const char* name, double bytes, bool greater) {
    return {name, [bytes, greater](ReportView& v) {
                v.FileSearchType(SearchByFileSize);
                v.FileSize(bytes);
                v.FileSizeGreaterThan(greater);
            }};
}

// Files of at least (`greater`) or at most `percent` of the drive.
inline Search ShareSearch(const char* name, double percent, bool greater) {
    return {name, [percent, greater](ReportView& v) {
                v.FileSearchType(SearchByPctOfDrive);
                v.FileSizePercent(percent);
                v.FileSizeGreaterThan(greater);
            }};
}

// Files modified between `from` and `to`.
inline Search ModifiedSearch(const char* name, platform::DateTime from, platform::DateTime to) {
    return {name, [from, to](ReportView& v) {
                v.FileSearchType(SearchByDate);
                v.FileDateType(LastModified);
                v.FileDateParam(BetweenDates);
                v.FromFileDate(from);
                v.ToFileDate(to);
            }};
}

inline Search DuplicateSearch() {
    return {"duplicates", [](ReportView& v) { v.FileSearchType(SearchForDuplicates); }};
}

// One search of each kind, set so that the filtered ones pass every ".txt" file of more than one
// byte, modified between 1990 and 2200, that takes less than half of its drive.
inline std::vector<Search> OneSearchOfEachKind() {
    return {
        EverythingSearch(),
        TypeSearch("type", "*.txt"),
        SizeSearch("size", 1, true),
        ShareSearch("share of drive", 50, false),
        ModifiedSearch("date", platform::FromCivil({1990, 1, 1, 0, 0, 0}),
                       platform::FromCivil({2200, 1, 1, 0, 0, 0})),
        DuplicateSearch(),
    };
}

}  // namespace quillet::testing
