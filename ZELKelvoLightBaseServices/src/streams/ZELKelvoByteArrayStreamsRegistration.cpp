#include "streams/ZELKelvoByteArrayStreamsRegistration.h"

int ZELKelvoRegisterByteArrayStreams() {
    return 1;
}
