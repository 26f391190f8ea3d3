// dunmere-clean: deletes the web browsers' cookies, history or cached files from a terminal.
#include <iostream>
#include <string>
#include <vector>

#include "analyst/cleanup/CleanupTerminal.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return cleanup::RunTerminal(arguments, std::cin, std::cout, std::cerr,
                                platform::CurrentUrlCache(), platform::CurrentRegistry());
}
