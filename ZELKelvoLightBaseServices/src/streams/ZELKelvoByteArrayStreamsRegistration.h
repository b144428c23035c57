#ifndef ZELKelvoByteArrayStreamsRegistration_h
#define ZELKelvoByteArrayStreamsRegistration_h

// Enters the two byte-array stream components, their interfaces and tie creation functions in
// the framework's interface dictionary. Called once by a static initialiser at library load,
// before the vocabulary constants are constructed. Returns 1.
int ZELKelvoRegisterByteArrayStreams();

#endif
