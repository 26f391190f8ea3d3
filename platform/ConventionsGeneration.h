#pragma once
// Inside the formats only: the count of replacements of the conventions in force. LocaleFormats.cpp
// owns it (SetConventions raises it); the number and date writers (NumberWriter,
// GeneralDateWriter) compare it with the count their kept texts were written under, so a text
// written in older conventions is never reused.

#include <atomic>

namespace platform::detail {

extern std::atomic<unsigned> g_conventionsGeneration;

}  // namespace platform::detail
