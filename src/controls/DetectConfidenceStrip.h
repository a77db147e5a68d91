#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** Up to three circular candidate discs with the most likely notes after a
    detection, and a small check-mark button that accepts the current choice.

    The owner fills the names, scores, count and selectedIndex, shows the
    strip when there is something to show and repaints it; the strip only
    reports gestures. From the keyboard, Left and Right choose the previous
    or next disc and Return or space accepts. */
class DetectConfidenceStrip : public juce::Component
{
public:
    static constexpr int maxCandidates = 3;

    DetectConfidenceStrip();

    /** A candidate disc was chosen; the argument is its index 0-2. */
    std::function<void (int)> onCandidateClicked;
    /** The check-mark button was clicked. */
    std::function<void()> onAccept;

    /** Number of candidates shown, 0-3. */
    int candidateCount = 0;
    /** Index of the candidate in use; set by the strip itself when a disc is chosen. */
    int selectedIndex = 0;
    /** The note names shown in the discs. */
    std::array<juce::String, maxCandidates> candidateNames;
    /** The candidates' scores, any positive scale: only ratios matter. */
    std::array<float, maxCandidates> candidateScores {};

    /** Where everything sits, in whole pixels, for the current size and count. */
    struct Layout
    {
        int acceptWidth = 0;
        int gap = 0;
        int discSize = 0; ///< may be 0 or less when the strip is too small: such discs cannot be hit
        std::array<juce::Rectangle<int>, maxCandidates> discs;
        juce::Rectangle<int> acceptButton;
    };

    Layout getLayout() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Title, role and value for screen readers, when JUCE's accessibility layer asks. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class Accessibility;

    int shownCount() const noexcept;
    void chooseCandidate (int index);
    void accept();
    void paintDisc (juce::Graphics&, juce::Rectangle<int> square, int index, float topScore) const;
    void paintAcceptButton (juce::Graphics&, juce::Rectangle<int> area) const;

    bool focusRingVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectConfidenceStrip)
};
