// A stand-in for the online-services library that writes the arguments of
// each kvrInicjuj call, one line each, to the file TVX_KVR_RECORD names, and
// answers the program's interface version.
#include <cstdio>
#include <cstdlib>

#include "onlinelib/talvorex.h"

extern "C" {

uint32_t kvrInicjuj(uint32_t version, TvxWindow, uint32_t transport, uint32_t hash_kind, uint32_t verification_kind) {
    if (const char* file = std::getenv("TVX_KVR_RECORD")) {
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%u %u %u %u\n", version, transport, hash_kind, verification_kind);
            std::fclose(out);
        }
    }
    return version;
}

void kliProcessMessages(void) {}
}
