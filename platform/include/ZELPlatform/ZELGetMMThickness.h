#ifndef ZELGetMMThickness_h
#define ZELGetMMThickness_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

/// The line width in millimetres of a thickness index (bits 12-17 of a ZELGraphicAttributeSet),
/// from the usual series of pen widths:
///
///   index  1     2     3     4     5    6    7    8    9
///   mm     0.13  0.18  0.25  0.35  0.5  0.7  1.0  1.4  2.0
///
/// An index below 1 (0 is the default thickness) gives the thinnest width, an index above 9 the
/// widest. scale multiplies the width (1 for the nominal width); a scale below 1 counts as 1.
///
/// Threads: a pure function; any thread.
ZEL_PLATFORM_EXPORT float ZELGetMMThickness(int index, int scale);

#endif
