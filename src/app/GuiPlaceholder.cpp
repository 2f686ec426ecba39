// Anchors the window library until its windows exist.
namespace steploom {
int guiPlaceholder() {
    return 0;
}
} // namespace steploom
