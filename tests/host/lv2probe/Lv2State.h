#pragma once

// What the plug-in runs, read the way a bare LV2 host can: from the state its state interface
// saves (the framework's block, base64 in its own form, holding our state element). For the
// tests' hosts on lilv, which have none of the framework in them.

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace quorvane::lv2
{
/** The framework's base64 form of a memory block: "<size>.<characters>", six bits a character,
    least significant bit first. */
inline std::string decodeFrameworkBase64 (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    const auto size = (size_t) std::strtoul (text.substr (0, dot).c_str(), nullptr, 10);
    std::string bytes (size, '\0');
    for (size_t k = dot + 1, bit = 0; k < text.size(); ++k)
    {
        const auto value = table.find (text[k]);
        if (value == std::string::npos)
            break;
        for (int b = 0; b < 6; ++b, ++bit)
            if (bit < size * 8 && ((value >> b) & 1) != 0)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

/** The plain values in a state element's PARAM children, by identifier. */
inline std::map<std::string, float> parameterValues (const std::string& element)
{
    std::map<std::string, float> values;
    for (auto at = element.find ("<PARAM"); at != std::string::npos; at = element.find ("<PARAM", at + 1))
    {
        const auto param = element.substr (at, element.find ('>', at) - at);
        const auto attribute = [&] (const char* name)
        {
            const auto key = std::string (" ") + name + "=\"";
            const auto start = param.find (key);
            if (start == std::string::npos)
                return std::string();
            const auto from = start + key.size();
            return param.substr (from, param.find ('"', from) - from);
        };
        values[attribute ("id")] = std::strtof (attribute ("value").c_str(), nullptr);
    }
    return values;
}

/** The values the plug-in's saved state holds, by identifier; empty when it saves none. Not on
    the audio thread. */
inline std::map<std::string, float> savedValues (LilvInstance* instance, const LV2_Feature* const* features)
{
    const auto* descriptor = lilv_instance_get_descriptor (instance);
    const auto* state = descriptor->extension_data != nullptr
                            ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                            : nullptr;
    const LV2_URID_Map* map = nullptr;
    for (auto* const* f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);
    if (state == nullptr || map == nullptr)
        return {};

    // The framework's block is the property "<plug-in URI>:StateString".
    struct Saved
    {
        LV2_URID key;
        std::string text;
    } saved { map->map (map->handle, (std::string (lilv_instance_get_uri (instance)) + ":StateString").c_str()), {} };
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& s = *static_cast<Saved*> (handle);
        if (key == s.key)
            s.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
        return LV2_STATE_SUCCESS;
    };
    state->save (lilv_instance_get_handle (instance), store, &saved, LV2_STATE_IS_POD, features);
    return parameterValues (decodeFrameworkBase64 (saved.text));
}
} // namespace quorvane::lv2
