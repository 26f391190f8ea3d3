// Feeds arbitrary bytes (plain, zstd or gzip) to the reader of ncdu JSON exports
// (ExchangeFuzzer.h has the checks).
#include "ExchangeFuzzer.h"
#include "reportview/core/ExchangeFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return exchange_fuzz::Run(
        data, size, [](const std::string& path) { return quillet::ReadNcduExport(path); });
}
