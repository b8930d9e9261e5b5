// Anchors a platform library whose folder has no sources yet.
namespace platform {}
