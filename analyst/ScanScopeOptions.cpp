// The options panel's scan scope (see ScanScopeOptions.h).
#include "analyst/ScanScopeOptions.h"

#include "platform/Error.h"
#include "platform/ScanScope.h"
#include "reportview/core/ReportView.h"

namespace analyst {

std::vector<std::string> SplitExcludeList(const QString& text) {
    const std::string bytes = text.toStdString();
    std::vector<std::string> patterns;
    std::string current;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\\' && i + 1 < bytes.size() && bytes[i + 1] == ' ') {
            current += ' ';  // the blank belongs to the name; the pattern takes it as it stands
            ++i;
        } else if (c == ' ' || c == '\t') {
            if (!current.empty()) {
                patterns.push_back(std::move(current));
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        patterns.push_back(std::move(current));
    }
    return patterns;
}

std::optional<QString> ExcludeListProblem(const QString& text) {
    for (const std::string& pattern : SplitExcludeList(text)) {
        if (const std::optional<std::string> problem = platform::ExcludePatternProblem(pattern)) {
            return QStringLiteral("The exclude pattern \"%1\" cannot be used: %2.")
                .arg(QString::fromStdString(pattern), QString::fromStdString(*problem));
        }
    }
    return std::nullopt;
}

bool ApplyScanScope(bool oneFileSystem, const QString& excludeText, quillet::ReportView& report) {
    // Set outside the try, so a rejected pattern further down does not undo it.
    report.OneFileSystem(oneFileSystem);
    try {
        report.ExcludePatterns(SplitExcludeList(excludeText));
    } catch (const platform::Error&) {
        // The false result carries no reason; ExcludeListProblem makes the message from the same
        // text.
        return false;
    }
    return true;
}

}  // namespace analyst
