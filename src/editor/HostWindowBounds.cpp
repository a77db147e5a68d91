// The X11 declarations of the framework's window system are needed here only.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HostWindowBounds.h"

#include <algorithm>
#include <optional>

namespace tonvek
{
// Trimming by a negative amount grows a side. For example, a top-level at (100, 200) sized 520 x
// 372 becomes (72, 90) sized 576 x 518, with 110 added above, 36 below and 28 on each side.
juce::Rectangle<int> estimatedHostWindowBounds (juce::Rectangle<int> topLevelBounds) noexcept
{
    return topLevelBounds.withTrimmedLeft (-28).withTrimmedRight (-28).withTrimmedTop (-110).withTrimmedBottom (-36);
}

juce::Rectangle<int> coverTopLevelBounds (juce::Rectangle<int> windowBounds, juce::Rectangle<int> topLevelBounds) noexcept
{
    auto left = std::min (windowBounds.getX(), topLevelBounds.getX());
    auto right = std::max (windowBounds.getRight(), topLevelBounds.getRight());
    // The span is the union of both rectangles, widened by 20 on each side when it is less than 12
    // wider than the component. For example, window (100, 150, 520, 372) and top-level (100, 200,
    // 520, 372) give 100..620, which is widened to 80..640.
    if (right - left < topLevelBounds.getWidth() + 12)
    {
        left -= 20;
        right += 20;
    }
    // In that example the top is min (150, 104) = 104 and the bottom is max (522, 572) = 572, so
    // the result is (80, 104, 560, 468).
    const auto top = std::min (windowBounds.getY(), topLevelBounds.getY() - 96);
    const auto bottom = std::max (windowBounds.getBottom(), topLevelBounds.getBottom());
    return { left, top, right - left, bottom - top };
}
} // namespace tonvek

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The frame of the root window's child that contains the peer's window,
    in physical pixels; nothing when X11 is not reachable. */
std::optional<juce::Rectangle<int>> x11FrameBounds (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    // The lock covers every X call below and is released on each return path.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    if (window == 0)
        return std::nullopt;

    // Climb to the window manager's frame (or the host's top-level window).
    ::Window root = 0;
    // Each query yields the parent and the root. The climb stops at the window whose parent is the
    // root, or after 64 steps.
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int numChildren = 0;
        if (x11->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return std::nullopt;
        if (children != nullptr)
            x11->xFree (children);
        if (parent == 0 || parent == root)
            break;
        window = parent;
    }

    XWindowAttributes attributes {};
    if (x11->xGetWindowAttributes (display, window, &attributes) == 0)
        return std::nullopt;

    int x = 0, y = 0;
    ::Window child = 0;
    // The found window's origin in root coordinates, plus its size from the attributes, forms the
    // frame.
    if (x11->xTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child) == 0)
        return std::nullopt;

    return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
}
#endif
} // namespace

juce::Rectangle<int> tonvekGetHostWindowScreenBounds (juce::Component& component)
{
    auto* topLevel = component.getTopLevelComponent();
    const auto topLevelBounds = topLevel->getScreenBounds();

#if JUCE_LINUX || JUCE_BSD
    // A missing peer or any failed X step falls through to the estimate. The X frame is in
    // physical pixels, so it is converted to logical ones before covering.
    if (auto* peer = topLevel->getPeer())
        if (const auto physical = x11FrameBounds (*peer))
            return tonvek::coverTopLevelBounds (juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical), topLevelBounds);
#endif

    return tonvek::estimatedHostWindowBounds (topLevelBounds);
}
