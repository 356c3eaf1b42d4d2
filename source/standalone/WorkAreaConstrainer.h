#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace VLW
{
// Sizes a window around an editor as the user drags the window's edges: the editor inside keeps
// its own proportions and limits, the edges not dragged stay, and the size goes only the way the
// hand goes. A resize never takes the window further past the work area of its screen than it
// already is. A window moved keeps its size wherever it goes; only its title bar stays within
// reach on the screen. A drag ends where its button went up, however far behind the hand the
// program handles it; a size asked for while no drag is under way is taken as asked, within the
// same rules.
class WorkAreaConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    WorkAreaConstrainer();

    // editorRules: the editor's own size rules. border: what the window adds around the editor.
    void setEditor (juce::ComponentBoundsConstrainer* editorRules,
                    std::function<juce::BorderSize<int>()> border);

    // A drag of the window begins and ends, called while the press or the release is handled:
    // the framework's frame calls these around a drag of its edges, the window around a drag of
    // its title bar.
    void resizeStart() override;
    void resizeEnd() override;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop,
                      bool isStretchingLeft, bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    juce::Rectangle<int> boundsTheHandAsksFor (const juce::Rectangle<int>& frameworksBounds,
                                               const juce::Rectangle<int>& previousBounds,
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
    // The drag under way: where its button went down, and the window's bounds then (known from
    // its first step on). No press while no drag is under way, nor where the window system's
    // places are not known: the framework's own bounds are taken then.
    std::optional<juce::Point<int>> pressedAt;
    std::optional<juce::Rectangle<int>> boundsBeforeDrag;
};
} // namespace VLW
