#pragma once
// The scan's scope as the options panel takes it: "Stay on this file system" and the field of
// excluded names, patterns separated by blanks ("*.o node_modules .cache"); a blank inside a
// name is written "\ ". The report control's core keeps the scope (OneFileSystem,
// ExcludePatterns) for every scan, whoever starts it.

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

namespace quillet {
class ReportView;
}

namespace analyst {

inline const QString kExcludeToolTip = QStringLiteral(
    "Names of files and folders to leave out of the scan, separated by blanks: * any run of "
    "characters, ? one character, [abc] one of a set (e.g. *.o node_modules .cache).");

// The patterns of the field's text, in order; "\ " keeps a blank inside a pattern.
std::vector<std::string> SplitExcludeList(const QString& text);

// The message for the first pattern of the text that cannot be used, or nothing.
std::optional<QString> ExcludeListProblem(const QString& text);

// Gives the core the scope; false (and the core's patterns as they were) when the text holds a
// pattern that cannot be used. Staying on one file system is taken either way.
bool ApplyScanScope(bool oneFileSystem, const QString& excludeText, quillet::ReportView& report);

}  // namespace analyst
