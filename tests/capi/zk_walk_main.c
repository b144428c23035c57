/* The C99 program: runs the walk on the sample archive in the current folder (or the one named
 * by its first argument) and writes the copy beside it, under a name that is not ASCII. */
#include "zk_walk.h"

#include <stdio.h>

static void say(const char* line) {
    puts(line);
}

int main(int argc, char** argv) {
    const char* sample = argc > 1 ? argv[1] : "sample.kelvo";
    const char* copy = argc > 2 ? argv[2] : "copy-\xC3\xA9.kelvo";
    const int failed = zk_walk(sample, copy, "sample-c99.glb", say);
    return failed == 0 ? 0 : 1;
}
