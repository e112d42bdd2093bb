#include "cbshim/cbshim.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

void fphXml2Callback(void* context, const char* format, ...) {
    auto* caller = static_cast<FphXml2Caller*>(context);
    // Below two bytes there is no room for a character and its zero; a
    // negative size would be read as a huge one.
    if (caller == nullptr || caller->callback == nullptr || caller->buffer == nullptr || caller->buffer_size < 2 ||
        format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(caller->buffer, static_cast<size_t>(caller->buffer_size - 1), format, args);
    va_end(args);
    int32_t length = written;
    if (written < 0) {
        // vsnprintf may leave the buffer half-written on an error.
        caller->buffer[0] = '\0';
        length = -1;
    }
    caller->callback(caller, length);
}

void fphXml2CallbackDumb(void*, const char*, ...) {}
}
