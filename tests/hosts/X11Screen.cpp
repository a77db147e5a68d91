/*
 * Reads and drives an X display through Xlib: it finds a titled window's screen rectangle, polls
 * until that window appears, grabs the screen into a JUCE image, compares images pixel by pixel,
 * and maps a plain window for another application. Each query opens its own connection and closes
 * it on return through DisplayPtr, so calls share no state. Window searches install a silent error
 * handler while they run, because windows can vanish during the walk.
 */
#include "X11Screen.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11Screen
{
namespace
{
    // Lets DisplayPtr close the connection on every return path.
    struct DisplayCloser
    {
        void operator() (Display* d) const noexcept { XCloseDisplay (d); }
    };
    using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

    /** Depth-first walk over every window below `parent`. */
    void forEachWindow (Display* display, Window parent, const std::function<void (Window)>& visit)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // For a window that is already gone XQueryTree returns 0; children then stays null, so
        // there is nothing to free.
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return;

        // Each child is visited before its own subtree. The walk always covers the whole tree, so
        // callers stop early only by ignoring later visits.
        for (unsigned int i = 0; i < count; ++i)
        {
            visit (children[i]);
            forEachWindow (display, children[i], visit);
        }
        // The list is freed only after the loop, because the recursion still reads children[i].
        if (children != nullptr)
            XFree (children);
    }

    /** A window may vanish while it is looked at; that is no reason to exit. */
    struct ScopedIgnoreXErrors
    {
        // Keeps the previous handler and restores it on destruction, so nested scopes unwind in
        // order.
        ScopedIgnoreXErrors()
            : previous (XSetErrorHandler (ignore))
        {
        }
        ~ScopedIgnoreXErrors() { XSetErrorHandler (previous); }

        // Returning 0 swallows the error, where Xlib's default handler would end the process.
        static int ignore (Display*, XErrorEvent*) { return 0; }
        XErrorHandler previous;
    };

    // Scales a channel to 0–255. For the mask 0xF800 the shift is 11 and the max is 31, so a raw
    // 31 gives 255 and a raw 16 gives 131. A zero mask returns 0 and avoids a division by zero.
    int channelOf (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const auto max = mask >> shift;
        return static_cast<int> (((pixel & mask) >> shift) * 255u / max);
    }
} // namespace

// Unlike the scoped guard, this handler stays installed for the rest of the process.
void tolerateErrors()
{
    XSetErrorHandler (ScopedIgnoreXErrors::ignore);
}

bool canOpen (const std::string& displayName)
{
    // An empty name gives false without opening a connection. Otherwise the temporary DisplayPtr
    // closes the connection at once.
    return ! displayName.empty() && DisplayPtr (XOpenDisplay (displayName.c_str())) != nullptr;
}

juce::Rectangle<int> findWindow (const std::string& displayName, const std::string& title)
{
    DisplayPtr display (XOpenDisplay (displayName.c_str()));
    if (display == nullptr)
        return {};

    // The guard lives until return, so it covers every X call of the walk.
    const ScopedIgnoreXErrors ignoreErrors;
    const auto root = DefaultRootWindow (display.get());
    juce::Rectangle<int> found;

    forEachWindow (display.get(), root, [&] (Window w) {
        // Once a match is found, later visits return at once.
        if (! found.isEmpty())
            return;

        // JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        if (XGetWMName (display.get(), w, &name) == 0 || name.value == nullptr)
            return;
        // The comparison uses exactly nitems bytes, so a title that merely begins with the wanted
        // one does not match.
        const bool matches = title == std::string (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
        if (! matches)
            return;

        XWindowAttributes attributes {};
        // Unviewable windows with the same title are skipped, so an empty result means no shown
        // window yet.
        if (XGetWindowAttributes (display.get(), w, &attributes) == 0 || attributes.map_state != IsViewable)
            return;

        int x = 0, y = 0;
        Window child = 0;
        // The attributes hold a position relative to the parent. Translating the origin to the
        // root gives absolute screen coordinates.
        XTranslateCoordinates (display.get(), w, root, 0, 0, &x, &y, &child);
        found = { x, y, attributes.width, attributes.height };
    });

    return found;
}

juce::Rectangle<int> waitForWindow (const std::string& display, const std::string& title, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        const auto bounds = findWindow (display, title);
        // The deadline is checked after each lookup, so at least one lookup runs, even with a
        // timeout of 0.
        if (! bounds.isEmpty() || std::chrono::steady_clock::now() > deadline)
            return bounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

juce::Image grab (const std::string& displayName, juce::Rectangle<int> area)
{
    DisplayPtr display (XOpenDisplay (displayName.c_str()));
    if (display == nullptr)
        return {};

    const auto screen = DefaultScreen (display.get());
    const juce::Rectangle<int> screenArea (0, 0, DisplayWidth (display.get(), screen), DisplayHeight (display.get(), screen));
    // An empty area means the whole screen. A given area is clipped to the screen, so XGetImage is
    // never asked for pixels outside it.
    area = area.isEmpty() ? screenArea : area.getIntersection (screenArea);
    if (area.isEmpty())
        return {};

    auto* xImage = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                              static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()),
                              AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    // No clearing is needed, because every pixel is written below.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        // The BitmapData scope closes before the image is returned.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The masks decode each channel, whatever the server's visual layout.
                const auto p = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> (channelOf (p, xImage->red_mask)), static_cast<juce::uint8> (channelOf (p, xImage->green_mask)), static_cast<juce::uint8> (channelOf (p, xImage->blue_mask))));
            }
    }
    XDestroyImage (xImage);
    return image;
}

int countColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    // Only every second pixel in each direction is sampled, a quarter of the pixels in all, so a
    // one-pixel colour line can be missed.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return static_cast<int> (colours.size());
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    // An invalid image, which grab returns on failure, counts as a failed save.
    if (! image.isValid())
        return false;

    // FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, juce::Rectangle<int> excluded)
{
    // Only pixels present in both images are compared. An empty area means all of them, and an
    // empty excluded rectangle contains no point.
    const auto common = before.getBounds().getIntersection (after.getBounds());
    area = area.isEmpty() ? common : area.getIntersection (common);
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! excluded.contains (x, y) && before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++changed;
    return changed;
}

juce::Rectangle<int> changedArea (const juce::Image& before, const juce::Image& after)
{
    const auto common = before.getBounds().getIntersection (after.getBounds());
    // The bounds start inverted, so when nothing changed right stays at or below left and an empty
    // rectangle is returned. Coordinates count from 0, not from common's origin.
    int left = common.getRight(), top = common.getBottom(), right = 0, bottom = 0;
    for (int y = 0; y < common.getHeight(); ++y)
        for (int x = 0; x < common.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

ForeignWindow::ForeignWindow (const std::string& displayName, juce::Rectangle<int> bounds)
{
    auto* display = XOpenDisplay (displayName.c_str());
    if (display == nullptr)
        return;

    // connection is set only after a successful open, which tells the destructor whether there is
    // anything to close.
    connection = display;
    const auto screen = DefaultScreen (display);
    window = XCreateSimpleWindow (display, RootWindow (display, screen), bounds.getX(), bounds.getY(),
                                  static_cast<unsigned int> (bounds.getWidth()), static_cast<unsigned int> (bounds.getHeight()), 0,
                                  BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, window, "Another application");
    // The window is mapped raised over its siblings, and XSync makes it appear before the
    // constructor returns.
    XMapRaised (display, window);
    XSync (display, False);
}

ForeignWindow::~ForeignWindow()
{
    // A failed open left connection null, so nothing is destroyed or closed.
    if (auto* display = static_cast<Display*> (connection))
    {
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
}
} // namespace X11Screen
