#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VLW
{
// Sizes a window around an editor as the user drags the window's edges: the editor inside keeps
// its own proportions and limits, the edges not dragged stay, and the size goes only the way the
// hand goes. A resize never takes the window further past the work area of its screen than it
// already is. A window moved keeps its size wherever it goes; only its title bar stays within
// reach on the screen.
class WorkAreaConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    WorkAreaConstrainer();

    // editorRules: the editor's own size rules. border: what the window adds around the editor.
    void setEditor (juce::ComponentBoundsConstrainer* editorRules,
                    std::function<juce::BorderSize<int>()> border);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop,
                      bool isStretchingLeft, bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    juce::Rectangle<int> boundsTheHandAsksFor (const juce::Rectangle<int>& previousBounds,
                                               bool isStretchingTop, bool isStretchingLeft,
                                               bool isStretchingBottom, bool isStretchingRight);
    static bool isMove (const juce::Rectangle<int>& bounds,
                        const juce::Rectangle<int>& previousBounds, bool isStretchingAnEdge);
    static juce::Rectangle<int> roomToResizeIn (const juce::Rectangle<int>& bounds,
                                                const juce::Rectangle<int>& previousBounds,
                                                const juce::Rectangle<int>& workArea,
                                                bool growsUpwards, bool growsLeftwards);
    static bool goesAgainstTheHand (const juce::Rectangle<int>& bounds,
                                    const juce::Rectangle<int>& previousBounds,
                                    const juce::Rectangle<int>& requested);

    juce::ComponentBoundsConstrainer* editorConstrainer = nullptr;
    std::function<juce::BorderSize<int>()> borderAroundEditor;
    // The drag under way: when its button went down, and the window's bounds then.
    juce::Time dragPressedAt;
    juce::Rectangle<int> boundsBeforeDrag;
};
} // namespace VLW
