/*
 * Pins down how a published version list becomes an update flag, from single-line parsing up to
 * whole runs against a loopback server. The first tests call the static helpers directly with
 * fixed inputs. The fixture's tests prepare a cache file, build a check aimed at a local server,
 * let its thread finish, and then compare the file's bytes, the flag and the server's request
 * count. Results are read only after the thread has ended, since it writes both the file and the
 * flag. The last test covers the one check that several processors share.
 */
#include "update/LoopbackServer.h"
#include "update/UpdateTestSupport.h"

#include "TestSupport.h"
#include "update/UpdateCheck.h"
#include "update/UpdateCheckHolder.h"

#include <chrono>

using quorvane::update::UpdateCheck;
using namespace quorvane::test::updatecheck;

namespace
{
const juce::String product = "Quorvane Harmonic Tremolo";

//==============================================================================
TEST (UpdateCheckVersions, FindVersionTakesTheFirstWellFormedLineForTheProduct)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // The first valid line wins, not the highest version: 1.3 listed before 1.4 gives 1.3. A
    // malformed version is refused whole rather than trimmed, so 1.3.0-beta is skipped and the
    // search moves on to the next line. A longer product name such as the Pro one fails because
    // the word after the name is not a version. Blanks around the line and extra spaces before the
    // version are tolerated, but a tab directly after the name is not.
    const Case cases[] = {
        { "Quorvane Harmonic Tremolo 1.3.0", "1.3.0" },
        { "Quorvane Reverb 9.9\nQuorvane Harmonic Tremolo 1.3.0\n", "1.3.0" },
        { "Quorvane Harmonic Tremolo soon\nQuorvane Harmonic Tremolo 1.4.1\n", "1.4.1" },
        { "Quorvane Harmonic Tremolo 1.3.0-beta\nQuorvane Harmonic Tremolo 1.3\n", "1.3" },
        { "Quorvane Harmonic Tremolo Pro 2.0.0\nQuorvane Harmonic Tremolo 1.2.5", "1.2.5" },
        { "Quorvane Harmonic Tremolo 1.3\nQuorvane Harmonic Tremolo 1.4", "1.3" },
        { "Quorvane Harmonic Tremolo1.3.0", "" },
        { "Quorvane Harmonic Tremolo\t1.3.0", "" },
        { "quorvane harmonic tremolo 1.3.0", "" },
        { "Quorvane Harmonic Tremolo ...", "" },
        { "Quorvane Harmonic Tremolo ", "" },
        { "Other 2.0\r\nQuorvane Harmonic Tremolo 1.3.0\r\nQuorvane Reverb 9.9\r\n", "1.3.0" },
        { "  \t Quorvane Harmonic Tremolo   1.3.0  \t", "1.3.0" },
        { "", "" },
    };

    // The rows have no names, so the input text itself is printed to identify a failing one.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::findVersion (c.text, product), juce::String (c.expected)) << c.text;
}

TEST (UpdateCheckVersions, IsNewerComparesFieldByFieldAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool newer;
    };

    const Case cases[] = {
        { "1.2.0", "1.2.0", false },
        { "1.2.1", "1.2.0", true },
        { "1.2.0", "1.2.1", false },
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "1.2", "1.2.0", false },
        { "1.2.0", "1.2", false },
        { "2", "1.9.9", true },
        { "1.2.0.1", "1.2", true },
        { "", "1.0", false },
        { "1.0", "", false },
        { "99999999999999999999999999.0", "1.0", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isNewer (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (UpdateCheckVersions, OnlyHttpsOrLoopbackAddressesAreTrusted)
{
    EXPECT_TRUE (UpdateCheck::isTrustedAddress ("https://quorvane.audio/downloads/versions.txt"));
    EXPECT_TRUE (UpdateCheck::isTrustedAddress ("http://127.0.0.1:8080/downloads/versions.txt"));
    // Same host and path as the accepted https address, so the scheme alone decides.
    EXPECT_FALSE (UpdateCheck::isTrustedAddress ("http://quorvane.audio/downloads/versions.txt"));
    EXPECT_FALSE (UpdateCheck::isTrustedAddress ("file:///etc/passwd"));
    // A scheme with no host after it is refused, as is an address containing a space.
    EXPECT_FALSE (UpdateCheck::isTrustedAddress ("https://"));
    EXPECT_FALSE (UpdateCheck::isTrustedAddress ("https://quorvane.audio/a b"));
    EXPECT_FALSE (UpdateCheck::isTrustedAddress (""));

    // The shipped build points at an https site.
    const UpdateCheck check;
    EXPECT_TRUE (UpdateCheck::isTrustedAddress (check.versionsUrl));
    EXPECT_TRUE (check.versionsUrl.endsWith ("/downloads/versions.txt"));
    EXPECT_TRUE (check.pageUrl.endsWith ("/download/" + check.productSlug + "/"));
    // Only the end of the path is compared, because the part before it depends on the home folder.
    EXPECT_TRUE (check.cacheFile.getFullPathName().endsWith ("Application Support/Quorvane Audio/update-check.txt"));
}

//==============================================================================
TEST (UpdateCheckCache, FreshnessFollowsTheStampAndTheTextFollowsTheFirstLineFeed)
{
    struct Case
    {
        const char* name;
        std::string content;
        bool fresh;
        const char* text;
    };

    const auto now = fixedNowMs;
    // The file is a millisecond stamp, a line feed, then the text. A stamp is fresh while its age
    // is under 24 hours: one millisecond less passes, exactly 24 hours does not, and a future
    // stamp is stale too. The text is handed back even when the stamp is stale or unreadable,
    // which is what lets a failed fetch fall back on it. Without a line feed the whole content is
    // the stamp and the text is empty.
    const Case cases[] = {
        { "23 hours old", cacheBytes (now - 23 * hourMs, "Quorvane Harmonic Tremolo 1.3.0\n"), true, "Quorvane Harmonic Tremolo 1.3.0\n" },
        { "25 hours old", cacheBytes (now - 25 * hourMs, "old text"), false, "old text" },
        { "just under a day", cacheBytes (now - 24 * hourMs + 1, "t"), true, "t" },
        { "exactly a day", cacheBytes (now - 24 * hourMs, "t"), false, "t" },
        { "in the future", cacheBytes (now + hourMs, "t"), false, "t" },
        { "white space and sign", " \t+" + cacheBytes (now - hourMs, "t"), true, "t" },
        { "negative", cacheBytes (-5, "t"), false, "t" },
        { "no digits", "abc\nt", false, "t" },
        { "empty stamp line", "\nt", false, "t" },
        { "no line feed", std::to_string (now - hourMs), true, "" },
        { "empty text", cacheBytes (now - hourMs, ""), true, "" },
        { "CR LF kept verbatim", cacheBytes (now - hourMs, "a\r\nb\r\n"), true, "a\r\nb\r\n" },
        { "empty file", "", false, "" },
    };

    TempFolder temp;
    const auto cache = temp.folder.getChildFile ("update-check.txt");

    for (const auto& c : cases)
    {
        writeBytes (cache, c.content);
        // Starts out non-empty so that the rows expecting empty text fail if the reader leaves its
        // output argument untouched.
        juce::String text = "stale value";
        EXPECT_EQ (UpdateCheck::readFreshCache (cache, text, now), c.fresh) << c.name;
        EXPECT_EQ (text, juce::String (c.text)) << c.name;
    }

    juce::String text = "stale value";
    EXPECT_FALSE (UpdateCheck::readFreshCache (temp.folder.getChildFile ("missing.txt"), text, now));
    EXPECT_TRUE (text.isEmpty());
}

//==============================================================================
class UpdateCheckRun : public ::testing::Test
{
protected:

    std::unique_ptr<UpdateCheck> makeCheck (const juce::String& siteUrl)
    {
        return std::make_unique<UpdateCheck> (testConfig (cache, siteUrl));
    }

    // The time limit only keeps a hung thread from blocking the test run. A failed ASSERT returns
    // from this helper alone, so the calling test still carries on to its own expectations.
    static void runToEnd (UpdateCheck& check)
    {
        ASSERT_TRUE (check.start());
        ASSERT_TRUE (check.waitForThreadToExit (20000));
    }

    // Must stay declared before the cache path, whose initialiser reads it; members are
    // initialised in declaration order.
    TempFolder temp;
    // Nothing here creates the subfolder, and the missing-folder test depends on that.
    const juce::File cache = temp.folder.getChildFile ("Quorvane Audio").getChildFile ("update-check.txt");
};

TEST_F (UpdateCheckRun, FreshCacheAnswersAtOnceWithoutTheNetwork)
{
    // Offers 9.0.0 so that an unwanted fetch would also show in the flag, which has to be false on
    // the 1.2.0 pass.
    LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 9.0.0\n" });

    for (const auto* listed : { "1.3.0", "1.2.0" })
    {
        const auto cached = cacheBytes (fixedNowMs - 23 * hourMs, "Quorvane Harmonic Tremolo " + std::string (listed) + "\n");
        writeBytes (cache, cached);

        auto check = makeCheck (server.siteUrl());
        // A start answered from the cache still returns true, although no thread is left running.
        EXPECT_TRUE (check->start());
        EXPECT_FALSE (check->isThreadRunning());
        EXPECT_EQ (check->updateAvailable.load(), std::string (listed) == "1.3.0") << listed;
        // The file keeps its 23-hour-old stamp: reading a fresh cache must not extend its life.
        EXPECT_EQ (readBytes (cache), cached);
    }

    EXPECT_EQ (server.requestCount(), 0);
}

TEST_F (UpdateCheckRun, StaleCacheFetchesOnceAndStoresTheNewText)
{
    const std::string body = "Quorvane Reverb 3.0\r\nQuorvane Harmonic Tremolo 1.3.0\r\n";
    LoopbackServer server ({ 200, body });
    // The old text lists 1.1.0, which is no update, so a true flag at the end can only come from
    // the fetched 1.3.0.
    writeBytes (cache, cacheBytes (fixedNowMs - 25 * hourMs, "Quorvane Harmonic Tremolo 1.1.0\n"));

    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (server.lastRequestLine(), "GET /downloads/versions.txt HTTP/1.1");
    // The body is stored byte for byte, CR LF included, behind the fixed clock's stamp.
    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, body));
    EXPECT_TRUE (check->updateAvailable.load());

    // Started once per object: a second start neither asks again nor restarts the thread.
    EXPECT_FALSE (check->start());
    EXPECT_FALSE (check->isThreadRunning());
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (UpdateCheckRun, MissingCacheFolderIsCreated)
{
    LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 1.2.0\n" });
    ASSERT_FALSE (cache.getParentDirectory().exists());

    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, "Quorvane Harmonic Tremolo 1.2.0\n"));
    EXPECT_FALSE (check->updateAvailable.load());
}

TEST_F (UpdateCheckRun, FailedFetchKeepsTheOldTextUnderANewStamp)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        bool serverUp;
    };

    // The error replies carry a valid 2.0.0 line, so a check that ignored the status would store
    // it. The flag would be true for 2.0.0 as well as for the old 1.5.0, which makes the file
    // comparison the one that tells them apart.
    const Case cases[] = {
        { "server down", 200, "Quorvane Harmonic Tremolo 2.0.0\n", false },
        { "status 404", 404, "Quorvane Harmonic Tremolo 2.0.0\n", true },
        { "status 500", 500, "Quorvane Harmonic Tremolo 2.0.0\n", true },
        { "body without our line", 200, "Quorvane Reverb 2.0.0\nQuorvane Harmonic Tremolo next\n", true },
        { "empty body", 200, "", true },
    };

    const std::string oldText = "Quorvane Harmonic Tremolo 1.5.0\n";

    for (const auto& c : cases)
    {
        writeBytes (cache, cacheBytes (fixedNowMs - 25 * hourMs, oldText));

        auto server = std::make_unique<LoopbackServer> (LoopbackServer::Reply { c.status, c.body });
        // Taken before the server may be destroyed; the address then points at a port where nobody
        // listens any more.
        const auto siteUrl = server->siteUrl();
        if (! c.serverUp)
            server.reset();

        auto check = makeCheck (siteUrl);
        runToEnd (*check);

        // The new stamp makes the old text count as fresh again, so a failing site is not asked on
        // every start but only after another 24 hours.
        EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, oldText)) << c.name;
        EXPECT_TRUE (check->updateAvailable.load()) << c.name;
        if (server != nullptr)
        {
            EXPECT_EQ (server->requestCount(), 1) << c.name;
        }
    }
}

TEST_F (UpdateCheckRun, FailedFetchWithoutCacheLeavesNoUpdate)
{
    LoopbackServer server ({ 404, "" });
    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    // With no earlier text to keep, the failure still leaves a stamp line followed by nothing.
    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, ""));
    EXPECT_FALSE (check->updateAvailable.load());
}

TEST_F (UpdateCheckRun, PlainHttpSiteIsNeverContacted)
{
    // A loopback server reached under another name: only https (or the literal loopback
    // address) is trusted, so nothing is requested and the old text stays.
    LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 2.0.0\n" });
    writeBytes (cache, cacheBytes (fixedNowMs - 25 * hourMs, "Quorvane Harmonic Tremolo 1.0.0\n"));

    auto check = makeCheck ("http://localhost:" + server.siteUrl().fromLastOccurrenceOf (":", false, false));
    runToEnd (*check);

    EXPECT_EQ (server.requestCount(), 0);
    // A refused address ends like a failed fetch: old text, new stamp.
    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, "Quorvane Harmonic Tremolo 1.0.0\n"));
    EXPECT_FALSE (check->updateAvailable.load());
}

TEST_F (UpdateCheckRun, LongBodyIsCutToItsFirst4096Characters)
{
    std::string body = "Quorvane Harmonic Tremolo 1.3.0\n";
    while (body.size() < 1024 * 1024)
        body += "Quorvane Filler " + std::to_string (body.size()) + "\n";

    LoopbackServer server ({ 200, body });
    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    // The body is plain ASCII, so 4096 characters are 4096 bytes here. The stamp line is not
    // counted in the limit.
    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, body.substr (0, 4096)));
    EXPECT_TRUE (check->updateAvailable.load());
}

TEST_F (UpdateCheckRun, CutCountsCharactersNotBytes)
{
    // Two-byte characters: 4096 characters are 8192 bytes; the line after them is lost.
    std::string body = "Quorvane Harmonic Tremolo 1.3.0\n";
    // The first line is 32 characters, so the cut keeps it plus 4064 two-byte ones. A cut at 4096
    // bytes would leave only 32 + 2032 = 2064 characters, which the length check below would
    // catch.
    while (body.size() < 20000)
        body += "\xc3\xa9";
    body += "\nQuorvane Harmonic Tremolo 9.0.0\n";

    LoopbackServer server ({ 200, body });
    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    // Decoding comes first so that the length counts characters; dropping everything through the
    // first line feed removes the stamp.
    const auto text = juce::String::fromUTF8 (readBytes (cache).c_str()).fromFirstOccurrenceOf ("\n", false, false);
    EXPECT_EQ (text.length(), 4096);
    EXPECT_TRUE (text.startsWith ("Quorvane Harmonic Tremolo 1.3.0\n"));
    EXPECT_EQ (UpdateCheck::findVersion (text, product), "1.3.0");
}

TEST_F (UpdateCheckRun, SilentServerIsAbandonedAfterTheTimeOut)
{
    // The server counts the request before going silent and would hold the connection longer than
    // the helper waits, so the check's own time-out has to end the run.
    LoopbackServer server ({ 200, "", LoopbackServer::Behaviour::neverAnswer });
    writeBytes (cache, cacheBytes (fixedNowMs - 25 * hourMs, "Quorvane Harmonic Tremolo 1.5.0\n"));

    auto check = makeCheck (server.siteUrl());
    runToEnd (*check);

    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (readBytes (cache), cacheBytes (fixedNowMs, "Quorvane Harmonic Tremolo 1.5.0\n"));
    EXPECT_TRUE (check->updateAvailable.load());
}

TEST_F (UpdateCheckRun, StoppingMidDownloadReturnsPromptlyAndWritesNothing)
{
    // Covers a stop while waiting for the headers and a stop inside the body, where 16 of the
    // 100032 promised bytes have arrived.
    for (const auto behaviour : { LoopbackServer::Behaviour::neverAnswer, LoopbackServer::Behaviour::stallInBody })
    {
        const auto before = cacheBytes (fixedNowMs - 25 * hourMs, "Quorvane Harmonic Tremolo 1.5.0\n");
        writeBytes (cache, before);

        LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 2.0.0\n" + std::string (100000, 'x'), behaviour });

        auto config = testConfig (cache, server.siteUrl());
        config.connectionTimeoutMs = 60000; // only the stop request can end this download
        auto check = std::make_unique<UpdateCheck> (config);

        // Stopped only once the server has gone silent: from then on the download cannot end by itself.
        ASSERT_TRUE (check->start());
        // Each pass has its own server, so the count starts from zero again.
        ASSERT_TRUE (quorvane::test::waitUntil ([&] { return server.heldCount() == 1; }));
        ASSERT_TRUE (check->isThreadRunning());

        const auto startedAt = std::chrono::steady_clock::now();
        // Destroying the check has to cancel the download and end its thread.
        check.reset();
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - startedAt).count();

        // Bounded by the stop request, not by the server: the download is cancelled.
        EXPECT_LT (elapsedMs, UpdateCheck::stopTimeoutMs);
        // Unlike a failed fetch, a cancelled one leaves even the old stamp, so the cache stays
        // stale and a later check asks again.
        EXPECT_EQ (readBytes (cache), before);
    }
}

//==============================================================================
TEST (UpdateCheckHolder, AllProcessorsOfTheProcessShareOneCheck)
{
    auto first = std::make_unique<QuorvaneEffectsAudioProcessor>();
    auto second = std::make_unique<QuorvaneEffectsAudioProcessor>();

    // Comes first because two null pointers would also compare equal below, and the name check
    // dereferences the result.
    ASSERT_NE (first->getUpdateCheck(), nullptr);
    EXPECT_EQ (first->getUpdateCheck(), second->getUpdateCheck());
    EXPECT_EQ (first->getUpdateCheck()->getThreadName(), "Quorvane update check");

    // The test home holds a fresh cache, so an editor opened by any test stays offline.
    juce::String text;
    // Uses the real clock, matching the stamp that the global test environment writes before the
    // tests run.
    EXPECT_TRUE (UpdateCheck::readFreshCache (first->getUpdateCheck()->cacheFile, text, UpdateCheck::currentTimeMs()));

    first.reset();
    // The shared check outlives the processor that was created first and goes away with the last
    // one. The final expectation therefore needs every other processor in the process to be gone
    // by then.
    EXPECT_TRUE (quorvane::update::UpdateCheckHolder::isAlive());
    second.reset();
    EXPECT_FALSE (quorvane::update::UpdateCheckHolder::isAlive());
}
} // namespace
