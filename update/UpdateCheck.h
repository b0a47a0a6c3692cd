#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace quorvane::update
{
/** Once-a-day check for a newer release.

    The versions text on the maker's site is fetched on a background thread at most once per
    24 hours per machine; in between, every instance answers from the cache file. One check runs
    per process: the process-wide holder owns the only production instance. */
class UpdateCheck : public juce::Thread,
                    private juce::Thread::Listener
{
public:
    /** Everything the check touches outside itself, so tests can point it elsewhere. */
    struct Config
    {
        juce::String productSlug { QUORVANE_PRODUCT_SLUG };
        juce::String productName { QUORVANE_PRODUCT_NAME };
        juce::String version { QUORVANE_VERSION };
        /** Scheme and host, no trailing slash. Only https (or plain http to 127.0.0.1) is used. */
        juce::String siteUrl { QUORVANE_SITE_URL };
        juce::File cacheFile = defaultCacheFile();
        /** Milliseconds since 1970-01-01 UTC. */
        std::function<long long()> clock = []
        { return currentTimeMs(); };
        std::function<bool (const juce::URL&)> openInBrowser = [] (const juce::URL& url)
        { return url.launchInDefaultBrowser(); };
        int connectionTimeoutMs = 5000;
    };

    static constexpr long long cacheLifetimeMs = 24LL * 60 * 60 * 1000;
    static constexpr int maxVersionsChars = 4096;
    static constexpr int stopTimeoutMs = 6000;

    UpdateCheck();
    explicit UpdateCheck (Config config);
    ~UpdateCheck() override;

    /** Starts the check unless it was already started on this object; message thread.
        A fresh cache answers at once, without a thread. Returns true when this call started it. */
    bool start();

    /** Opens the download page in the user's browser (only a web address we trust). */
    bool openPage() const;

    static bool readFreshCache (const juce::File& cache, juce::String& text, long long nowMs);
    static juce::String findVersion (const juce::String& text, const juce::String& productName);
    static bool isNewer (const juce::String& a, const juce::String& b);

    static long long currentTimeMs();
    static juce::File defaultCacheFile();

    /** https with a host, or http to the loopback address (which nobody else can answer). */
    static bool isTrustedAddress (const juce::String& address);

    /** Decodes bytes as UTF-8, dropping a leading byte-order mark, NULs and malformed sequences. */
    static juce::String decodeText (const void* data, size_t numBytes);

    const juce::String productSlug, productName, version, versionsUrl, pageUrl;
    const juce::File cacheFile;

    std::atomic<bool> started { false };
    std::atomic<bool> updateAvailable { false };

    void run() override;

    /** Downloads the versions text: the body's first characters on status 200, else empty.
        Check thread only. */
    juce::String fetch();

private:
    void exitSignalSent() override;
    void writeCache (long long nowMs, const juce::String& text) const;

    const std::function<long long()> clock;
    const std::function<bool (const juce::URL&)> openInBrowser;
    const int connectionTimeoutMs;

    std::mutex streamLock;
    juce::WebInputStream* activeStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};
} // namespace quorvane::update
