#pragma once

// For the tools that open the real editor: the user's own folders are never touched.

#include <JuceHeader.h>

#include "tools/TemporaryHome.h"
#include "update/UpdateCheck.h"

namespace quorvane::tools
{
/** While it lives, HOME is a fresh temporary folder whose update cache is fresh, so the editor's
    update check answers from it and stays offline. Create it before the framework starts and let
    it go after the framework has shut down (settings are written then). */
class ScratchHome
{
public:
    ScratchHome()
    {
        if (! home.isValid())
            return;
        const auto cache = update::UpdateCheck::defaultCacheFile();
        cache.getParentDirectory().createDirectory();
        cache.replaceWithText (juce::String (update::UpdateCheck::currentTimeMs()) + "\n");
    }

    bool isValid() const noexcept { return home.isValid(); }

private:
    TemporaryHome home { "tool" };

    JUCE_DECLARE_NON_COPYABLE (ScratchHome)
};
} // namespace quorvane::tools
