#pragma once

#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace quorvane::test::updatecheck
{
constexpr long long hourMs = 60LL * 60 * 1000;

// Any fixed moment will do; the check only ever sees the injected clock.
constexpr long long fixedNowMs = 1700000000000LL;

/** A temporary folder for cache files, removed afterwards. */
struct TempFolder
{
    // A name no other test process can pick at the same moment: a free name looked up first
    // (getNonexistentChildFile) was taken by two processes at once under load, each then reading
    // the other's cache and deleting the other's folder.
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("quorvane-update-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return "<missing>";
    return block.toString().toStdString();
}

inline std::string cacheBytes (long long stamp, const std::string& text)
{
    return std::to_string (stamp) + "\n" + text;
}

/** A check that talks only to `siteUrl`, keeps its cache at `cache`, lives at `nowMs`, and
    records page openings instead of starting a browser. */
inline update::UpdateCheck::Config testConfig (const juce::File& cache,
                                               const juce::String& siteUrl,
                                               std::vector<juce::String>* opened = nullptr,
                                               long long nowMs = fixedNowMs)
{
    update::UpdateCheck::Config config;
    config.productSlug = "harmonic-tremolo";
    config.productName = "Quorvane Harmonic Tremolo";
    config.version = "1.2.0";
    config.cacheFile = cache;
    config.siteUrl = siteUrl;
    config.clock = [nowMs] { return nowMs; };
    config.openInBrowser = [opened] (const juce::URL& url)
    {
        if (opened == nullptr)
            ADD_FAILURE() << "unexpected browser launch: " << url.toString (true);
        else
            opened->push_back (url.toString (true));
        return true;
    };
    config.connectionTimeoutMs = 1000;
    return config;
}
} // namespace quorvane::test::updatecheck
