// The XML error callback shim: two functions shaped like libxml2's generic
// error handler.  The online-services library installs the empty one so that
// libxml2 prints nothing of its own.
#pragma once

#include <cstdint>

#if defined(TVX_BUILDING_CBSHIM)
#define TVX_CBSHIM_API __attribute__((visibility("default")))
#else
#define TVX_CBSHIM_API
#endif

extern "C" {

// What a caller of fphXml2Callback hands in as the context.  Every field is
// pointer-sized, so the record has one layout for every caller on a 64-bit
// system.
struct FphXml2Caller {
    // Called after formatting with the record and the length the whole
    // message would have had (-1 when formatting failed).
    void (*callback)(FphXml2Caller* caller, int32_t length);
    intptr_t buffer_size;  // capacity of `buffer` in bytes
    char* buffer;
};

// Formats the message into the caller's buffer (at most buffer_size - 2
// characters and always a terminating zero), then calls the callback.  A
// record without callback or buffer, or with a buffer size below 2, is left
// alone.
TVX_CBSHIM_API void fphXml2Callback(void* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Does nothing; libxml2's generic error handler when the library wants
// silence.
TVX_CBSHIM_API void fphXml2CallbackDumb(void* context, const char* format, ...);
}
