#ifndef ZK_WALK_H
#define ZK_WALK_H

/* The walk of the sample archive through the C interface that the C99 program and the
 * freestanding MSVC-ABI program both run. It uses no C library function, so that a program
 * without a C runtime runs it. */

/* Shows one line of progress or of a failure. */
typedef void (*zk_walk_say)(const char* line);

/* Walks the archive at sample (as `kelvo sample` writes it), copies its entries into a new
 * archive at copy and checks and reads back the copy, exports the sample as binary glTF to memory
 * and to the file glb, then tries the interface with bad input (writing at copy again).
 * Returns 0 when every step passed, else the number of the first step that failed. */
int zk_walk(const char* sample, const char* copy, const char* glb, zk_walk_say say);

#endif
