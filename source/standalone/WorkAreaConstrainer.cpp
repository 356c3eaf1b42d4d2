#include "standalone/WorkAreaConstrainer.h"

#include "editor/ProportionalSize.h"

#include "PointerEventPlace.h"

namespace VLW
{
// What the framework's own windows keep on the screen when moved: the top edge below the top of
// the work area, so the title bar can always be taken again, and a little of the window on every
// other side.
WorkAreaConstrainer::WorkAreaConstrainer()
{
    setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
    PointerEventPlace::startKeeping();
}

void WorkAreaConstrainer::setEditor (juce::ComponentBoundsConstrainer* editorRules,
                                     std::function<juce::BorderSize<int>()> border)
{
    editorConstrainer = editorRules;
    borderAroundEditor = std::move (border);
}

void WorkAreaConstrainer::resizeStart()
{
    pressedAt = PointerEventPlace::ofLatestEvent();
    boundsBeforeDrag.reset();
}

void WorkAreaConstrainer::resizeEnd()
{
    pressedAt.reset();
}

void WorkAreaConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                       const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop,
                                       bool isStretchingLeft, bool isStretchingBottom,
                                       bool isStretchingRight)
{
    if (pressedAt)
        bounds = boundsTheHandAsksFor (bounds, previousBounds, isStretchingTop, isStretchingLeft,
                                       isStretchingBottom, isStretchingRight);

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

    const auto requested = bounds;
    const auto border = borderAroundEditor();
    const auto room = border.subtractedFrom (
        roomToResizeIn (bounds, previousBounds, limits, isStretchingTop && ! isStretchingBottom,
                        isStretchingLeft && ! isStretchingRight));

    // The editor's rules, with its largest size cut down to the room.
    juce::ComponentBoundsConstrainer editorRules;
    const auto largest = ProportionalSize (*editorConstrainer).largestWithin (room);
    editorRules.setFixedAspectRatio (editorConstrainer->getFixedAspectRatio());
    editorRules.setSizeLimits (editorConstrainer->getMinimumWidth(),
                               editorConstrainer->getMinimumHeight(), largest.getWidth(),
                               largest.getHeight());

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

    if (goesAgainstTheHand (bounds, previousBounds, requested))
        bounds = previousBounds;
}

// The framework places a dragging pointer relative to where it believes the window already
// stands, and moves a window to where the pointer is by the time it gets to the event. While the
// program is behind the hand both go wrong: a drag of the top or left edge runs away from the
// hand, and a drag ends wherever the pointer went after the button went up. The window system's
// own place of each event, against that of the press, is where the hand takes the window.
juce::Rectangle<int> WorkAreaConstrainer::boundsTheHandAsksFor (
    const juce::Rectangle<int>& frameworksBounds, const juce::Rectangle<int>& previousBounds,
    bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    if (! boundsBeforeDrag)
        boundsBeforeDrag = previousBounds;

    const auto place = PointerEventPlace::ofLatestEvent();
    if (! place)
        return frameworksBounds;

    using Zone = juce::ResizableBorderComponent::Zone;
    const Zone zone ((isStretchingTop ? Zone::top : 0) | (isStretchingLeft ? Zone::left : 0)
                     | (isStretchingBottom ? Zone::bottom : 0)
                     | (isStretchingRight ? Zone::right : 0));
    const auto handMovedBy = *place - *pressedAt;
    if (zone.isDraggingWholeObject())
        return frameworksBounds.withPosition (boundsBeforeDrag->getPosition() + handMovedBy);
    return zone.resizeRectangleBy (*boundsBeforeDrag, handMovedBy);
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
// of them is room for it. The window's own bounds are room as well: a window already past an edge
// may stay as far past it, but goes no further.
juce::Rectangle<int> WorkAreaConstrainer::roomToResizeIn (
    const juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
    const juce::Rectangle<int>& workArea, bool growsUpwards, bool growsLeftwards)
{
    const auto area = workArea.getUnion (previousBounds);
    const int left = growsLeftwards ? area.getX() : bounds.getX();
    const int right = growsLeftwards ? previousBounds.getRight() : area.getRight();
    const int top = growsUpwards ? area.getY() : bounds.getY();
    const int bottom = growsUpwards ? previousBounds.getBottom() : area.getBottom();
    return juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, right),
                                                     juce::jmax (top, bottom));
}

// A drag outwards never makes the window smaller, nor one inwards larger.
bool WorkAreaConstrainer::goesAgainstTheHand (const juce::Rectangle<int>& bounds,
                                              const juce::Rectangle<int>& previousBounds,
                                              const juce::Rectangle<int>& requested)
{
    const bool outwards = requested.getWidth() >= previousBounds.getWidth()
                          && requested.getHeight() >= previousBounds.getHeight();
    const bool inwards = requested.getWidth() <= previousBounds.getWidth()
                         && requested.getHeight() <= previousBounds.getHeight();
    return (outwards && bounds.getWidth() < previousBounds.getWidth())
           || (inwards && bounds.getWidth() > previousBounds.getWidth());
}
} // namespace VLW
