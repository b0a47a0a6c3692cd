#pragma once

// Tests and tools never touch the user's presets, settings or caches: the plug-in keeps them under
// the home folder, so HOME points at a fresh temporary folder while one of these lives. On Windows
// the folders come from the user profile instead, which scripts/wine.sh makes fresh for every run.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvane::tools
{
class TemporaryHome
{
public:
    /** Makes the folder and points HOME at it; create it before anything reads HOME. */
    explicit TemporaryHome (const std::string& kind = "test")
    {
       #ifdef _WIN32
        (void) kind;
       #else
        auto pattern = "/tmp/quorvane-" + kind + "-home-XXXXXX";
        if (const auto* made = mkdtemp (pattern.data()))
            folder = made;
        if (folder.empty())
            return;
        setenv ("HOME", folder.c_str(), 1);
        for (const auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
            unsetenv (var);
       #endif
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

   #ifdef _WIN32
    bool isValid() const noexcept { return true; }
   #else
    bool isValid() const noexcept { return ! folder.empty(); }
   #endif

private:
    std::string folder;
};
} // namespace quorvane::tools
