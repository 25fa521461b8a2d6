#ifndef FLOOR_SHA1_H
#define FLOOR_SHA1_H

// SHA-1 for the floor's check of the host's handshake answer; nothing else
// in the floor needs a digest, so a small one of its own keeps it static
// and free of libraries.

#include <stddef.h>

void floorSha1(const void* data, size_t size, unsigned char digest[20]);

#endif
