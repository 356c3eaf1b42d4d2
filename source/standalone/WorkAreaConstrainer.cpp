#include "standalone/WorkAreaConstrainer.h"

namespace VLW
{
// What the framework's own windows keep on the screen when moved: the top edge below the top of
// the work area, so the title bar can always be taken again, and a little of the window on every
// other side.
WorkAreaConstrainer::WorkAreaConstrainer()
{
    setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
}

void WorkAreaConstrainer::setEditor (juce::ComponentBoundsConstrainer* editorRules,
                                     std::function<juce::BorderSize<int>()> border)
{
    editorConstrainer = editorRules;
    borderAroundEditor = std::move (border);
}

void WorkAreaConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                       const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop,
                                       bool isStretchingLeft, bool isStretchingBottom,
                                       bool isStretchingRight)
{
    const bool isStretchingAnEdge =
        isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight;
    if (editorConstrainer == nullptr || ! borderAroundEditor
        || isMove (bounds, previousBounds, isStretchingAnEdge))
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                 isStretchingLeft, isStretchingBottom,
                                                 isStretchingRight);
        return;
    }

    const auto border = borderAroundEditor();
    const auto room = border.subtractedFrom (
        roomLeftOnScreen (bounds, previousBounds, limits, isStretchingTop && ! isStretchingBottom,
                          isStretchingLeft && ! isStretchingRight));

    // The editor's rules, with its largest size cut down to the room, in its own proportions.
    juce::ComponentBoundsConstrainer editorRules;
    const double ratio = editorConstrainer->getFixedAspectRatio();
    int maxWidth = juce::jmin (editorConstrainer->getMaximumWidth(), room.getWidth());
    int maxHeight = juce::jmin (editorConstrainer->getMaximumHeight(), room.getHeight());
    if (ratio > 0.0)
    {
        maxWidth = juce::jmin (maxWidth, (int) (maxHeight * ratio));
        maxHeight = (int) (maxWidth / ratio);
    }
    editorRules.setFixedAspectRatio (ratio);
    editorRules.setSizeLimits (editorConstrainer->getMinimumWidth(),
                               editorConstrainer->getMinimumHeight(),
                               juce::jmax (editorConstrainer->getMinimumWidth(), maxWidth),
                               juce::jmax (editorConstrainer->getMinimumHeight(), maxHeight));

    const auto requested = bounds;
    auto editorBounds = border.subtractedFrom (bounds);
    editorRules.checkBounds (editorBounds, border.subtractedFrom (previousBounds), limits,
                             isStretchingTop, isStretchingLeft, isStretchingBottom,
                             isStretchingRight);
    bounds = border.addedTo (editorBounds).withPosition (requested.getPosition());

    // The edges not dragged stay where they were.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());
    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());
    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

// A drag of the title bar: the window goes elsewhere at the size it has, however little room the
// work area has for it there.
bool WorkAreaConstrainer::isMove (const juce::Rectangle<int>& bounds,
                                  const juce::Rectangle<int>& previousBounds,
                                  bool isStretchingAnEdge)
{
    return ! isStretchingAnEdge && bounds.getWidth() == previousBounds.getWidth()
           && bounds.getHeight() == previousBounds.getHeight();
}

// The window grows away from the edges that stay put: only the part of the work area on that side
// of them is room for it.
juce::Rectangle<int> WorkAreaConstrainer::roomLeftOnScreen (
    const juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
    const juce::Rectangle<int>& workArea, bool growsUpwards, bool growsLeftwards)
{
    const int left = growsLeftwards ? workArea.getX() : bounds.getX();
    const int right = growsLeftwards ? previousBounds.getRight() : workArea.getRight();
    const int top = growsUpwards ? workArea.getY() : bounds.getY();
    const int bottom = growsUpwards ? previousBounds.getBottom() : workArea.getBottom();
    return juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, right),
                                                     juce::jmax (top, bottom));
}
} // namespace VLW
