#pragma once

// What the shared libvelloro exports. The library is built with hidden visibility: only what
// VELLORO_API marks (the classes of the API, with their type information, so that a program
// catches a VelloroError thrown inside the library, and its free functions) keeps the default
// visibility and is seen by a program.
#if defined(__GNUC__)
#define VELLORO_API __attribute__((visibility("default")))
#else
#define VELLORO_API
#endif
