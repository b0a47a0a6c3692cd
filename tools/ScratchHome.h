#pragma once

// For the tools that open the real editor: the user's own folders are never touched.

#include <JuceHeader.h>

#include "update/UpdateCheck.h"

#include <cstdlib>
#include <string>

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
        char pattern[] = "/tmp/quorvane-tool-home-XXXXXX";
        if (const auto* made = mkdtemp (pattern))
            folder = made;
        if (folder.empty())
            return;

        setenv ("HOME", folder.c_str(), 1);
        for (const auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            unsetenv (var);

        const auto cache = update::UpdateCheck::defaultCacheFile();
        cache.getParentDirectory().createDirectory();
        cache.replaceWithText (juce::String (update::UpdateCheck::currentTimeMs()) + "\n");
    }

    ~ScratchHome()
    {
        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }

    bool isValid() const noexcept { return ! folder.empty(); }

private:
    std::string folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchHome)
};
} // namespace quorvane::tools
