// Arbitrary bytes to the versions-text reader, the version comparison and the cache reader.

#include "FuzzSupport.h"

#include "update/UpdateCheck.h"

using quorvane::update::UpdateCheck;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1 << 18))
        return 0;

    // Downloaded and cached text reaches the check only through its decoder.
    const auto text = UpdateCheck::decodeText (data, size);
    const auto version = UpdateCheck::findVersion (text, "Quorvane Harmonic Tremolo");
    if (version.isNotEmpty() && ! version.containsOnly ("0123456789."))
        quorvane::fuzz::fail ("a version with other characters");

    const auto a = text.upToFirstOccurrenceOf ("|", false, false);
    const auto b = text.fromFirstOccurrenceOf ("|", false, false);
    if (UpdateCheck::isNewer (a, b) && UpdateCheck::isNewer (b, a))
        quorvane::fuzz::fail ("each version newer than the other");
    if (UpdateCheck::isNewer (a, a))
        quorvane::fuzz::fail ("a version newer than itself");

    static const auto cache = juce::File::createTempFile ("update-check.txt");
    quorvane::fuzz::writeInput (cache, data, size);
    juce::String cached;
    long long now = 0;
    std::memcpy (&now, data, std::min (size, sizeof (now)));
    UpdateCheck::readFreshCache (cache, cached, now);
    return 0;
}
