// The loopback HTTP server and the test certificate of the runtime's tests, built into this
// test program too, so that the picture fetcher is tested against real sockets.
#include "tests/platform/runtime/LoopbackHttpServer.cpp"
#include "tests/platform/runtime/TestCertificate.cpp"
