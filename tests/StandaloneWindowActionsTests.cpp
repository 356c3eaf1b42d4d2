#include "processor/StoredNumbers.h"

#include "helpers/CommaLocale.h"
#include "helpers/EditorHarness.h"
#include "helpers/StandaloneWindowOnDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using VLW::Test::openEditorSettings;
using VLW::Test::TestDesktop;
using Pace = VLW::Test::StandaloneWindowOnDesktop::Pace;

// The standalone program's window as one thing: every action a user takes on it, from every place
// the user's actions can leave it, at the first size and at a size the user chose, at the hand's
// pace and at a busy program's. After each action the window holds the size the user gave it,
// shows the panel whole, keeps its title bar within reach, and what it stores opens again as the
// same panel.
namespace
{
enum class Place
{
    onScreen,
    pastTheLeftEdge,
    pastTheRightEdge,
    pastTheTopEdge,
    pastTheBottomEdge,
    pastTheBottomRightCorner,
    maximised,
    restoredAfterAMaximise
};

struct Start
{
    const char* name;
    Place place;
    int panelWidth; // 1140 is the first size, any other one the user chose
};

// What an action promises of the size.
enum class Promise
{
    keepsTheSize,
    followsTheHand,
    takesTheSizeAskedFor,
    growsOrStays,
    shrinksOrStays,
    comesBack,
    opensAgainAtTheSize
};

// Where the window and the panel in it stand on the screen.
struct Look
{
    juce::Rectangle<int> window, panel;

    bool operator== (const Look& other) const
    {
        return window == other.window && panel == other.panel;
    }
};

void PrintTo (const Start& start, std::ostream* out)
{
    *out << start.name;
}

juce::String describe (const Look& look)
{
    return "window " + look.window.toString() + ", panel " + look.panel.toString();
}

std::ostream& operator<< (std::ostream& out, const Look& look)
{
    return out << describe (look);
}

double scaleOfWidth (int width)
{
    return (double) ((float) width * (1.0f / 1140.0f));
}

// The stored scale is read and written in a locale that writes a decimal comma, as a host may
// leave the process.
struct StandaloneWindowActionsTest : private VLW::Test::CommaLocale,
                                     public ::testing::TestWithParam<Start>
{
    static constexpr int moveDistance = 150;
    static constexpr int dragDistance = 60;
    static constexpr int pastAnEdgeBy = 200;
    static constexpr int askedWider = 40;

    struct Action
    {
        juce::String name;
        Promise promise;
        // The edge or corner the hand takes ({1, 0} the right edge, {-1, -1} the top-left
        // corner): the edges on the other sides stay.
        juce::Point<int> side;
        // How far the hand takes the window or the edge, where that is known.
        juce::Point<int> by;
        // Whether the program itself holds the window to the work area, as it does for a drag of
        // its frame; the window manager resizes by the keyboard as far as it likes.
        bool heldToTheWorkArea;
        // The same drag at the hand's pace, done before from the same place: this one ends as
        // that one did.
        juce::String endsAs;
        // Does it; false where it cannot be done from here (its grip is off the screen).
        std::function<bool()> perform;
    };

    void SetUp() override
    {
        auto settings = openEditorSettings();
        settings->getFile().deleteFile();
        settings->setValue ("scaleFactor",
                            VLW::StoredNumbers::toText (scaleOfWidth (GetParam().panelWidth)));
        ASSERT_TRUE (settings->save());

        under.open();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_EQ (look().panel.getWidth(), GetParam().panelWidth) << "opened at the stored size";
        goTo (GetParam().place);
        ASSERT_FALSE (HasFatalFailure());
        place = look();
    }

    Look look() const { return { under.onScreen(), under.editor().getScreenBounds() }; }
    juce::Rectangle<int> workArea() const { return desktop.workArea(); }
    bool isMaximised() const { return under.onScreen() == workArea(); }

    void goTo (Place where)
    {
        const auto area = workArea();
        const auto window = under.onScreen();
        const int toLeft = window.getX() - area.getX() + pastAnEdgeBy;
        const int toRight = area.getRight() - window.getRight() + pastAnEdgeBy;
        const int toBottom = area.getBottom() - window.getBottom() + pastAnEdgeBy;

        switch (where)
        {
        case Place::onScreen:
            return;
        case Place::pastTheLeftEdge:
            return under.dragTitleBar ({ -toLeft, 0 });
        case Place::pastTheRightEdge:
            return under.dragTitleBar ({ toRight, 0 });
        case Place::pastTheBottomEdge:
            return under.dragTitleBar ({ 0, toBottom });
        case Place::pastTheBottomRightCorner:
            return under.dragTitleBar ({ toRight, toBottom });
        case Place::pastTheTopEdge:
            // Only the window manager's own move takes it there: the title bar stops at the top.
            desktop.placeWindow (under.handle(), window.withY (area.getY() - 10));
            ASSERT_TRUE (desktop.waitUntil ([&] { return under.onScreen().getY() < area.getY(); }));
            ASSERT_TRUE (under.waitUntilInPlace());
            return;
        case Place::maximised:
            return setMaximised (true);
        case Place::restoredAfterAMaximise:
            setMaximised (true);
            return setMaximised (false);
        }
    }

    // At the program's pace the window manager has done it before the program handles any of it.
    void setMaximised (bool maximised, Pace pace = Pace::hand)
    {
        desktop.setMaximised (under.handle(), maximised);
        if (pace == Pace::program)
        {
            ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp (true));
            ASSERT_EQ (isMaximised(), maximised) << under.onScreen().toString();
            return;
        }
        ASSERT_TRUE (desktop.waitUntil ([&] { return isMaximised() == maximised; }))
            << under.onScreen().toString();
        ASSERT_TRUE (under.waitUntilInPlace());
    }

    // The window as the place left it, for the next action.
    void backToThePlace()
    {
        if (look() == place)
            return;
        if (GetParam().place == Place::maximised)
            return setMaximised (true);

        // The size first: the window manager keeps a window that grows on the screen, if it was.
        const auto left = look();
        desktop.placeWindow (under.handle(), place.window.withPosition (left.window.getPosition()));
        ASSERT_TRUE (
            desktop.waitUntil ([&] { return look().panel.getWidth() == place.panel.getWidth(); }));
        desktop.placeWindow (under.handle(), place.window);
        ASSERT_TRUE (desktop.waitUntil ([&] { return look() == place; }))
            << "back in place from " << left << ": " << look() << " against " << place;
        ASSERT_TRUE (under.waitUntilInPlace());
    }

    // What holds whatever the action: the program and the screen agree on the window, its title
    // bar is within reach, and it shows the panel whole and as large as it has room for.
    void checkTheWindow()
    {
        const auto now = look();
        EXPECT_EQ (under.onScreen(), under.window().getScreenBounds())
            << "where the program has the window";
        EXPECT_TRUE (workArea().intersects (under.titleBarOnScreen())) << "title bar out of reach";
        const auto room = under.contentOnScreen();
        EXPECT_TRUE (room.contains (now.panel)) << now << " in " << room.toString();
        EXPECT_TRUE (now.panel.getWidth() == room.getWidth()
                     || now.panel.getHeight() == room.getHeight())
            << "smaller than the window: " << now << " in " << room.toString();
        EXPECT_EQ (under.storedScale(),
                   VLW::StoredNumbers::toText (scaleOfWidth (now.panel.getWidth())))
            << "stored for another size than " << now;
    }

    // Whether the work area has room for the window past each side it grows towards: the hand's
    // sides, and for an edge, the right or bottom side too, where the other dimension grows.
    bool hasRoomToGrow (juce::Rectangle<int> window, juce::Point<int> side) const
    {
        const auto area = workArea();
        return (side.x < 0 || area.getRight() - window.getRight() >= dragDistance)
               && (side.x >= 0 || window.getX() - area.getX() >= dragDistance)
               && (side.y < 0 || area.getBottom() - window.getBottom() >= dragDistance)
               && (side.y >= 0 || window.getY() - area.getY() >= dragDistance);
    }

    void checkTheEdgesNotTakenStay (const Action& action, const Look& before, const Look& after)
    {
        const auto from = before.window, to = after.window;
        if (action.side.x >= 0)
            EXPECT_EQ (to.getX(), from.getX()) << "the left edge moved";
        else
            EXPECT_EQ (to.getRight(), from.getRight()) << "the right edge moved";
        if (action.side.y >= 0)
            EXPECT_EQ (to.getY(), from.getY()) << "the top edge moved";
        else
            EXPECT_EQ (to.getBottom(), from.getBottom()) << "the bottom edge moved";
    }

    void checkTheSizeIsKept (const Look& before, const Look& after)
    {
        EXPECT_EQ (after.window.getWidth(), before.window.getWidth());
        EXPECT_EQ (after.window.getHeight(), before.window.getHeight());
        EXPECT_EQ (after.panel.getWidth(), before.panel.getWidth());
        EXPECT_EQ (after.panel.getHeight(), before.panel.getHeight());
    }

    void checkThePromise (const Action& action, const Look& before, const Look& after,
                          const juce::String& stored)
    {
        const int widthBefore = before.panel.getWidth(), width = after.panel.getWidth();
        switch (action.promise)
        {
        case Promise::keepsTheSize:
            checkTheSizeIsKept (before, after);
            break;
        case Promise::followsTheHand:
            checkTheSizeIsKept (before, after);
            // Where no edge of the screen holds it, the window goes exactly as far as the hand.
            if (workArea().contains (before.window)
                && workArea().contains (before.window + action.by))
            {
                EXPECT_EQ (after.window.getPosition(), before.window.getPosition() + action.by)
                    << "not where the hand let go";
            }
            break;
        case Promise::takesTheSizeAskedFor:
            EXPECT_GE (width, widthBefore) << "smaller";
            if (hasRoomToGrow (before.window, action.side))
            {
                EXPECT_EQ (after.window.getWidth(), before.window.getWidth() + action.by.x)
                    << "not the size asked for";
            }
            checkTheEdgesNotTakenStay (action, before, after);
            break;
        case Promise::growsOrStays:
            EXPECT_GE (width, widthBefore) << "smaller";
            if (action.heldToTheWorkArea && hasRoomToGrow (before.window, action.side))
            {
                EXPECT_GT (width, widthBefore) << "the drag did not take";
            }
            checkTheEdgesNotTakenStay (action, before, after);
            break;
        case Promise::shrinksOrStays:
            EXPECT_LE (width, widthBefore) << "larger";
            if (before.window != workArea())
            {
                EXPECT_LT (width, widthBefore) << "it did not take";
            }
            checkTheEdgesNotTakenStay (action, before, after);
            break;
        case Promise::comesBack:
            EXPECT_EQ (after, before);
            break;
        case Promise::opensAgainAtTheSize:
            EXPECT_EQ (stored, VLW::StoredNumbers::toText (scaleOfWidth (widthBefore)));
            EXPECT_EQ (after.panel.getWidth(), before.panel.getWidth());
            EXPECT_EQ (after.panel.getHeight(), before.panel.getHeight());
            EXPECT_TRUE (workArea().contains (after.window)) << "out of reach";
            break;
        }

        if (action.heldToTheWorkArea)
        {
            EXPECT_TRUE (workArea().getUnion (before.window).contains (after.window))
                << "further past an edge";
        }
    }

    // However far behind the hand the program was, the drag ends where the same drag ends when
    // the program keeps up.
    void checkTheEndIsTheHands (const Action& action, const Look& before, const Look& after)
    {
        const auto atTheHandsPace = ends.find (action.endsAs);
        if (atTheHandsPace == ends.end())
            return; // not done from this place
        const auto& [handsBefore, handsAfter] = atTheHandsPace->second;
        EXPECT_EQ (after, handsAfter) << "not where the button went up: from " << before
                                      << ", at the hand's pace from " << handsBefore;
    }

    // The hand presses the arrow keys while the window manager moves or resizes the window,
    // each once the window manager has done the one before, and then Return. At the program's
    // pace the program handles none of it until the window manager is done.
    void useTheArrowKeys (const std::vector<const char*>& keys, Pace pace)
    {
        for (auto* key : keys)
        {
            desktop.pressKey (key);
            ASSERT_TRUE (desktop.waitUntilWindowManagerCaughtUp (pace == Pace::program));
        }
        desktop.pressKey ("Return");
        ASSERT_TRUE (under.waitUntilInPlace());
    }

    std::vector<Action> everyAction();

    // A screen that leaves room past the window on every side; its size is what a maximised
    // window paints, over and over.
    VLW::Test::StandaloneWindowOnDesktop under { { 1600, 900 } };
    TestDesktop& desktop = under.desktop;
    Look place;
    juce::String storedOnClosing;
    // How each action done ended: from where, to where.
    std::map<juce::String, std::pair<Look, Look>> ends;
};

juce::String nameOfSide (juce::Point<int> side)
{
    const juce::String vertical = side.y < 0 ? "top" : side.y > 0 ? "bottom" : "";
    const juce::String horizontal = side.x < 0 ? "left" : side.x > 0 ? "right" : "";
    if (vertical.isEmpty() || horizontal.isEmpty())
        return "the " + vertical + horizontal + " edge";
    return "the " + vertical + "-" + horizontal + " corner";
}

std::vector<StandaloneWindowActionsTest::Action> StandaloneWindowActionsTest::everyAction()
{
    std::vector<Action> actions;

    // First: from a window that starts on the screen, no press has come before in this process.
    actions.push_back ({ "its right edge asked wider by the program",
                         Promise::takesTheSizeAskedFor,
                         { 1, 0 },
                         { askedWider, 0 },
                         true,
                         {},
                         [this] {
                             auto& window = under.window();
                             window.getConstrainer()->setBoundsForComponent (
                                 &window,
                                 window.getBounds().withWidth (window.getWidth() + askedWider),
                                 false, false, false, true);
                             EXPECT_TRUE (under.waitUntilInPlace());
                             return true;
                         } });

    // Each action at the hand's pace, then again all done before the program handles any of it;
    // a drag is let go and the pointer moved on too. It ends as at the hand's pace.
    const auto atPace = [] (const juce::String& action, Pace pace, const char* andThen = "") {
        return pace == Pace::hand ? action : action + andThen + " before the program catches up";
    };
    const auto endsAs = [] (const juce::String& action, Pace pace) {
        return pace == Pace::hand ? juce::String() : action;
    };
    const std::pair<const char*, juce::Point<int>> directions[] = {
        { "right", { 1, 0 } }, { "left", { -1, 0 } }, { "bottom", { 0, 1 } }, { "top", { 0, -1 } }
    };
    const juce::Point<int> sides[] = { { 1, 0 }, { -1, 0 }, { 0, 1 },  { 0, -1 },
                                       { 1, 1 }, { -1, 1 }, { 1, -1 }, { -1, -1 } };
    for (const auto pace : { Pace::hand, Pace::program })
    {
        for (const auto& [edge, direction] : directions)
        {
            const auto drag = juce::String ("moved by the title bar towards the ") + edge;
            const auto by = direction * moveDistance;
            actions.push_back ({ atPace (drag, pace, ", let go and moved on"),
                                 Promise::followsTheHand, direction, by, false, endsAs (drag, pace),
                                 [this, by, pace] {
                                     under.dragTitleBar (by, pace);
                                     return true;
                                 } });
        }

        for (const auto side : sides)
            for (const bool outwards : { true, false })
            {
                const auto drag =
                    nameOfSide (side) + (outwards ? " dragged outwards" : " dragged inwards");
                const auto by = side * (outwards ? dragDistance : -dragDistance);
                actions.push_back ({ atPace (drag, pace, ", let go and moved on"),
                                     outwards ? Promise::growsOrStays : Promise::shrinksOrStays,
                                     side, by, true, endsAs (drag, pace), [this, side, by, pace] {
                                         if (! workArea().contains (under.frameGrip (side)))
                                             return false;
                                         under.dragFrame (side, by, pace);
                                         return true;
                                     } });
            }
    }

    for (const auto pace : { Pace::hand, Pace::program })
    {
        const juce::String both =
            isMaximised() ? "restored and maximised again" : "maximised and restored";
        actions.push_back (
            { atPace (both, pace), Promise::comesBack, {}, {}, false, {}, [this, pace] {
                 const bool wasMaximised = isMaximised();
                 setMaximised (! wasMaximised, pace);
                 if (pace == Pace::hand)
                     checkTheWindow();
                 setMaximised (wasMaximised, pace);
                 EXPECT_TRUE (under.waitUntilInPlace());
                 return true;
             } });
    }

    actions.push_back (
        { "minimised and shown again", Promise::comesBack, {}, {}, false, {}, [this] {
             if (! workArea().contains (under.minimiseButtonOnScreen().getCentre()))
                 return false;
             under.clickMinimiseButton();
             EXPECT_TRUE (
                 desktop.waitUntil ([&] { return ! desktop.isShownOnScreen (under.window()); }));
             desktop.activateWindow (under.handle());
             EXPECT_TRUE (desktop.waitUntilShown (under.window()));
             EXPECT_TRUE (under.waitUntilInPlace());
             return true;
         } });

    // The window manager's own move and resize by the keyboard; the first arrow key of a resize
    // chooses the edge.
    const struct
    {
        const char* name;
        Promise promise;
        juce::Point<int> side;
        bool resizes;
        std::vector<const char*> keys;
    } byKeyboard[] = {
        { "moved by the keyboard", Promise::keepsTheSize, {}, false, { "Right", "Right", "Down" } },
        { "its right edge moved outwards by the keyboard",
          Promise::growsOrStays,
          { 1, 0 },
          true,
          { "Right", "Right", "Right" } },
        { "its right edge moved inwards by the keyboard",
          Promise::shrinksOrStays,
          { 1, 0 },
          true,
          { "Right", "Left", "Left", "Left" } },
    };
    for (const auto pace : { Pace::hand, Pace::program })
        for (const auto& use : byKeyboard)
            actions.push_back ({ atPace (use.name, pace),
                                 use.promise,
                                 use.side,
                                 {},
                                 false,
                                 endsAs (use.name, pace),
                                 [this, use, pace] {
                                     if (use.resizes)
                                         desktop.startKeyboardResize (under.handle());
                                     else
                                         desktop.startKeyboardMove (under.handle());
                                     useTheArrowKeys (use.keys, pace);
                                     return true;
                                 } });

    // Last: the window opens again where the program puts it.
    actions.push_back (
        { "closed and opened again", Promise::opensAgainAtTheSize, {}, {}, false, {}, [this] {
             under.close();
             storedOnClosing = openEditorSettings()->getValue ("scaleFactor");
             under.open();
             return true;
         } });
    return actions;
}
} // namespace

TEST_P (StandaloneWindowActionsTest, EveryActionKeepsTheSizeTheUserGave)
{
    SCOPED_TRACE (juce::String ("from ") + GetParam().name + ": " + describe (place));

    for (const auto& action : everyAction())
    {
        SCOPED_TRACE (action.name);
        backToThePlace();
        ASSERT_FALSE (HasFatalFailure());

        const auto before = look();
        if (! action.perform())
            continue;
        ASSERT_FALSE (HasFatalFailure());

        const auto after = look();
        checkTheWindow();
        checkThePromise (action, before, after, storedOnClosing);
        if (action.endsAs.isNotEmpty())
            checkTheEndIsTheHands (action, before, after);
        ends[action.name] = { before, after };
    }
}

INSTANTIATE_TEST_SUITE_P (
    EveryPlace, StandaloneWindowActionsTest,
    ::testing::Values (
        Start { "OnScreen", Place::onScreen, 1140 },
        Start { "OnScreenLarger", Place::onScreen, 1200 },
        Start { "PastTheLeftEdge", Place::pastTheLeftEdge, 1140 },
        Start { "PastTheLeftEdgeSmaller", Place::pastTheLeftEdge, 1079 },
        Start { "PastTheRightEdge", Place::pastTheRightEdge, 1140 },
        Start { "PastTheRightEdgeLarger", Place::pastTheRightEdge, 1200 },
        Start { "PastTheTopEdge", Place::pastTheTopEdge, 1140 },
        Start { "PastTheTopEdgeSmaller", Place::pastTheTopEdge, 1079 },
        Start { "PastTheBottomEdge", Place::pastTheBottomEdge, 1140 },
        Start { "PastTheBottomEdgeLarger", Place::pastTheBottomEdge, 1200 },
        Start { "PastTheBottomRightCorner", Place::pastTheBottomRightCorner, 1140 },
        Start { "PastTheBottomRightCornerSmaller", Place::pastTheBottomRightCorner, 1079 },
        Start { "Maximised", Place::maximised, 1140 },
        Start { "MaximisedLarger", Place::maximised, 1200 },
        Start { "RestoredAfterAMaximise", Place::restoredAfterAMaximise, 1140 },
        Start { "RestoredAfterAMaximiseSmaller", Place::restoredAfterAMaximise, 1079 }),
    [] (const ::testing::TestParamInfo<Start>& start) { return std::string (start.param.name); });
