#pragma once

// The plug-in's own UI as our LV2 hosts find it: the first UI its description declares, its
// library opened and its descriptor looked up there.

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <string>

namespace quorvane::lv2
{
struct FoundUi
{
    void* library = nullptr;                     ///< kept open for the life of the host
    const LV2UI_Descriptor* descriptor = nullptr; ///< null when not found; `error` says why
    std::string bundle, error;
};

inline FoundUi findUi (const LilvPlugin* plugin, int openFlags)
{
    FoundUi found;
    auto* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* first = lilv_uis_size (uis) > 0 ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;
    if (first == nullptr)
    {
        lilv_uis_free (uis);
        found.error = "the plug-in declares no UI";
        return found;
    }
    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (first)), nullptr);
    auto* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (first)), nullptr);
    const std::string uri = lilv_node_as_uri (lilv_ui_get_uri (first));
    found.bundle = bundle;
    lilv_free (bundle);
    lilv_uis_free (uis);
    found.library = dlopen (path, openFlags);
    lilv_free (path);

    using Entry = const LV2UI_Descriptor* (*) (uint32_t);
    auto* entry = found.library != nullptr ? reinterpret_cast<Entry> (dlsym (found.library, "lv2ui_descriptor")) : nullptr;
    for (uint32_t i = 0; entry != nullptr && found.descriptor == nullptr; ++i)
    {
        const auto* d = entry (i);
        if (d == nullptr)
            break;
        if (uri == d->URI)
            found.descriptor = d;
    }
    if (found.descriptor == nullptr)
        found.error = "no UI descriptor " + uri;
    return found;
}
} // namespace quorvane::lv2
