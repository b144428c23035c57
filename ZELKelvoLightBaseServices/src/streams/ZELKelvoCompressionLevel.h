#ifndef ZELKelvoCompressionLevel_h
#define ZELKelvoCompressionLevel_h

// The compression level of every archive entry the output archive starts: COMPRESSION_LEVEL as
// atoi reads it, or 5 when the variable is not set. Set once at library load, after the
// vocabulary constants; never changed afterwards.
extern int ZELKelvoCompressionLevel;

// Reads COMPRESSION_LEVEL from the environment: the value atoi gives for every text whose number
// fits an int (0 for a text that does not begin with a number), saturated for one that does
// not; 5 when the variable is not set.
int ZELKelvoReadCompressionLevel();

#endif
