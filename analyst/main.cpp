// dunmere-analyst [FOLDER]: the disk-space analyser's window.
#include "analyst/Startup.h"

int main(int argc, char** argv) {
    return Main(argc, argv);
}
