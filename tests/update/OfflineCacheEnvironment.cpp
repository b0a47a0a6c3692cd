// Any test that opens an editor starts the process's real update check. A fresh, empty cache in
// the test home answers it at once, so no test ever reaches for the real site.

#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
class OfflineCacheEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Runs after the test main has pointed HOME at its temporary folder.
        const auto cache = quorvane::update::UpdateCheck::defaultCacheFile();
        ASSERT_TRUE (cache.getParentDirectory().createDirectory());
        ASSERT_TRUE (cache.replaceWithText (juce::String (quorvane::update::UpdateCheck::currentTimeMs()) + "\n"));
    }
};

[[maybe_unused]] const auto* const offlineCache = ::testing::AddGlobalTestEnvironment (new OfflineCacheEnvironment());
} // namespace
