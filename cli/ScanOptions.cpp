#include "cli/ScanOptions.h"

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/FileSystem.h"

namespace dunmere::cli {

namespace {

struct OptionSpec {
    std::string_view name;
    int argumentCount;
    std::function<void(ScanOptions&, const std::vector<std::string>&)> apply;
};

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"--everything", 0, [](ScanOptions& o, const auto&) { o.searchType = 0; }},
        {"--cluster", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             for (std::int32_t size : {512, 2048, 4096, 8192, 16384, 32768}) {
                 if (args[0] == std::to_string(size)) {
                     o.clusterSize = size;
                     return;
                 }
             }
             throw UsageError("--cluster takes 512, 2048, 4096, 8192, 16384 or 32768, not '" +
                              args[0] + "'");
         }},
        {"--format", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) {
             if (args[0] == "text") {
                 o.format = OutputFormat::Text;
             } else if (args[0] == "tsv") {
                 o.format = OutputFormat::Tsv;
             } else {
                 throw UsageError("--format takes text or tsv, not '" + args[0] + "'");
             }
         }},
        {"--quiet", 0, [](ScanOptions& o, const auto&) { o.quiet = true; }},
        {"--save", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) { o.saveFile = args[0]; }},
        {"--load", 1,
         [](ScanOptions& o, const std::vector<std::string>& args) { o.loadFile = args[0]; }},
    };
    return table;
}

}  // namespace

const char* UsageLine() {
    return "usage: dunmere-scan [--everything] [--cluster BYTES] [--format text|tsv] [--quiet] "
           "[--save FILE] (FOLDER | --load FILE)";
}

std::string AbsoluteFolder(const std::string& folder) {
    std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
    return platform::WithoutTrailingSeparators(path.string());
}

ScanOptions ParseOptions(const std::vector<std::string>& arguments) {
    ScanOptions options;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& candidate : OptionTable()) {
                if (candidate.name == argument) {
                    spec = &candidate;
                }
            }
            if (spec == nullptr) {
                throw UsageError("unknown option '" + argument + "'");
            }
            if (i + spec->argumentCount >= arguments.size() + (spec->argumentCount == 0)) {
                throw UsageError(argument + " needs a value");
            }
            const std::vector<std::string> values(
                arguments.begin() + static_cast<long>(i) + 1,
                arguments.begin() + static_cast<long>(i) + 1 + spec->argumentCount);
            spec->apply(options, values);
            i += static_cast<std::size_t>(spec->argumentCount);
        } else if (argument == "--") {
            folders.insert(folders.end(), arguments.begin() + static_cast<long>(i) + 1,
                           arguments.end());
            break;
        } else {
            folders.push_back(argument);
        }
    }
    if (!options.loadFile.empty()) {
        if (!folders.empty()) {
            throw UsageError("--load FILE shows a saved report, not a scan of '" + folders[0] +
                             "'");
        }
        return options;
    }
    if (folders.empty()) {
        throw UsageError("no FOLDER to scan");
    }
    if (folders.size() > 1) {
        throw UsageError("one FOLDER only, not '" + folders[1] + "' too");
    }
    std::error_code error;
    if (folders[0].empty() || !std::filesystem::is_directory(folders[0], error)) {
        throw UsageError("'" + folders[0] + "' is not a folder");
    }
    options.folder = AbsoluteFolder(folders[0]);
    return options;
}

}  // namespace dunmere::cli
