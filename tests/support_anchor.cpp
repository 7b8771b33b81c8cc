// Keeps the shared test support library non-empty while tests/support/ has no sources.
namespace velmora::tests {
int supportAnchor() { return 0; }
}  // namespace velmora::tests
