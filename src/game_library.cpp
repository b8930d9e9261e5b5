// Anchors the static library while its first sources are written.
namespace zor {}
