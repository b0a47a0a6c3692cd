/*
 * Tests the update notice through what a user would see or click: pixels in a snapshot, hits on
 * the faceplate beneath it and the page openings recorded in `opened`. A test usually writes a
 * cache listing first, then builds the check on that file, then places the notice, because the
 * cache must exist before the check reads it. The listing's version against the configured 1.2.0
 * decides whether a notice is due. Checks and notices are locals of the test bodies, so they are
 * gone before the fixture's folder, record and faceplate.
 */
#include "update/LoopbackServer.h"
#include "update/UpdateTestSupport.h"

#include "TestSupport.h"
#include "update/UpdateCheck.h"
#include "update/UpdateNotice.h"

using quorvane::update::UpdateCheck;
using quorvane::update::UpdateNotice;
using namespace quorvane::test::updatecheck;

namespace
{
juce::Typeface::Ptr testTypeface()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold).getTypefacePtr();
}

/** Pixels of the notice's snapshot (at 2x) that carry the given colour, fully covered. */
int pixelsOf (UpdateNotice& notice, juce::uint32 argb, int* leftmost = nullptr)
{
    const auto image = notice.createComponentSnapshot (notice.getLocalBounds(), true, 2.0f);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto wanted = juce::Colour (argb);

    int count = 0;
    // Starts at the image width, so a snapshot without a match reports a value that fails any
    // "near the left edge" test.
    int left = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // Antialiased edge pixels blend away from the wanted colour or are not opaque, so only
            // the solid core of the glyphs counts; the tolerance of 2 per channel absorbs
            // rounding.
            if (c.getAlpha() == 255 && std::abs (c.getRed() - wanted.getRed()) <= 2
                && std::abs (c.getGreen() - wanted.getGreen()) <= 2 && std::abs (c.getBlue() - wanted.getBlue()) <= 2)
            {
                ++count;
                left = std::min (left, x);
            }
        }
    }

    if (leftmost != nullptr)
        *leftmost = left;
    return count;
}

// Counts even the faintest pixel, whatever its colour, so zero means that nothing at all was
// painted.
int visiblePixels (UpdateNotice& notice)
{
    const auto image = notice.createComponentSnapshot (notice.getLocalBounds(), true, 2.0f);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

// Press and release share one position, so `dragged` alone tells a click from the end of a drag.
juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position, now, 1, dragged);
}

/** The notice on a stand-in faceplate, where the editor puts it. */
class UpdateNoticeTest : public ::testing::Test
{
protected:
    void writeCacheListing (const std::string& version, long long ageMs = 1 * hourMs)
    {
        // The age is taken from the injected clock, not the real one: 25 hours gives the stamp
        // 1700000000000 - 90000000 = 1699910000000.
        writeBytes (cache, cacheBytes (fixedNowMs - ageMs, "Quorvane Harmonic Tremolo " + version + "\n"));
    }

    // The default host is under the reserved `.invalid` domain, which never resolves, so a stray
    // request cannot reach a real site.
    std::unique_ptr<UpdateCheck> makeCheck (const juce::String& siteUrl = "https://quorvane.invalid")
    {
        return std::make_unique<UpdateCheck> (testConfig (cache, siteUrl, &opened));
    }

    std::unique_ptr<UpdateNotice> placeNotice (UpdateCheck* check)
    {
        auto notice = std::make_unique<UpdateNotice> (check, testTypeface());
        faceplate.setBounds (0, 0, 400, 200);
        faceplate.setVisible (true);
        // The faceplate does not own the notice; the returned pointer does, and destroying it also
        // removes the child.
        faceplate.addAndMakeVisible (*notice);
        // Covers x 74 to 304 and y 115 to 135, so the tests' probe at (100, 125) falls inside it.
        notice->setBounds (74, 115, 230, 20);
        return notice;
    }

    TempFolder temp;
    // Built from `temp`, which must therefore stay declared first.
    const juce::File cache = temp.folder.getChildFile ("update-check.txt");
    std::vector<juce::String> opened;
    juce::Component faceplate;
};

TEST_F (UpdateNoticeTest, NothingKnownDrawsNothingAndLetsClicksThrough)
{
    writeCacheListing ("1.2.0");
    auto check = makeCheck();
    auto notice = placeNotice (check.get());

    EXPECT_TRUE (check->started.load());
    EXPECT_FALSE (notice->isShowing());
    EXPECT_EQ (visiblePixels (*notice), 0);
    EXPECT_EQ (faceplate.getComponentAt (100, 125), &faceplate);

    // Calling the handler directly bypasses hit testing, so the handler itself has to ignore the
    // click.
    notice->mouseUp (mouseEventAt (*notice, { 20.0f, 10.0f }, false));
    EXPECT_TRUE (opened.empty());
}

TEST_F (UpdateNoticeTest, WithoutACheckItStaysInert)
{
    auto notice = placeNotice (nullptr);
    quorvane::test::pumpMessages (UpdateNotice::pollIntervalMs + 200); // past the time a poll would come

    EXPECT_EQ (visiblePixels (*notice), 0);
    EXPECT_EQ (faceplate.getComponentAt (100, 125), &faceplate);
    notice->mouseUp (mouseEventAt (*notice, { 20.0f, 10.0f }, false));
    EXPECT_TRUE (opened.empty());
}

TEST_F (UpdateNoticeTest, FreshCacheWithANewerReleaseShowsTheNoticeAtOnce)
{
    writeCacheListing ("1.3.0");
    auto check = makeCheck();
    auto notice = placeNotice (check.get());

    EXPECT_TRUE (notice->isShowing());
    EXPECT_EQ (faceplate.getComponentAt (100, 125), notice.get());

    int leftmost = 0;
    EXPECT_GT (pixelsOf (*notice, UpdateNotice::textColour, &leftmost), 20);
    // Snapshot pixels are doubled, so this allows 10 layout units.
    EXPECT_LT (leftmost, 2 * 10); // left-aligned
    EXPECT_EQ (pixelsOf (*notice, UpdateNotice::hoverColour), 0);
}

TEST_F (UpdateNoticeTest, ResultArrivingLaterShowsAtTheNextPoll)
{
    writeCacheListing ("1.2.0");
    auto check = makeCheck();
    auto notice = placeNotice (check.get());
    ASSERT_FALSE (notice->isShowing());

    // As the check's thread would at the end of its run.
    check->updateAvailable.exchange (true);
    // No messages have been pumped since the flag changed, so the notice has had no chance to
    // poll.
    EXPECT_EQ (visiblePixels (*notice), 0);

    ASSERT_TRUE (quorvane::test::pumpUntil ([&] { return notice->isShowing(); }));
    EXPECT_GT (pixelsOf (*notice, UpdateNotice::textColour), 20);
    EXPECT_EQ (faceplate.getComponentAt (100, 125), notice.get());
}

TEST_F (UpdateNoticeTest, ClickWithoutMovementOpensTheDownloadPage)
{
    writeCacheListing ("1.3.0");
    auto check = makeCheck();
    auto notice = placeNotice (check.get());
    ASSERT_TRUE (notice->isShowing());

    // The drag goes first, while `opened` is still empty, so an opening it caused could not be
    // mistaken for the click's.
    notice->mouseUp (mouseEventAt (*notice, { 20.0f, 10.0f }, true));
    EXPECT_TRUE (opened.empty());

    notice->mouseUp (mouseEventAt (*notice, { 20.0f, 10.0f }, false));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front(), "https://quorvane.invalid/download/harmonic-tremolo/");
}

TEST_F (UpdateNoticeTest, SecondEditorStartsNoSecondCheck)
{
    LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 1.3.0\n" });
    // The listing is stale and older than the running version, so only the server's 1.3.0 can make
    // a notice appear.
    writeCacheListing ("1.1.0", 25 * hourMs);

    auto check = makeCheck (server.siteUrl());
    auto first = placeNotice (check.get());
    // Also succeeds if no thread ever ran; the request count below rules that out.
    ASSERT_TRUE (check->waitForThreadToExit (20000));

    first.reset();
    // One notice replaces a closed one and another joins it, covering both reopening and two
    // editors at once.
    auto second = placeNotice (check.get());
    auto third = placeNotice (check.get());

    // No wait needed: a second run would be running now, or would have finished, and so have
    // been counted by the server (it counts a request before it replies).
    EXPECT_FALSE (check->isThreadRunning());
    EXPECT_EQ (server.requestCount(), 1);
    // The result lives in the check, so it outlasts the first notice.
    EXPECT_TRUE (second->isShowing());
}
} // namespace
