/*
 * Finds out whether the site lists a newer version than the running one, and remembers the answer
 * in a cache file. start() settles it on the caller's thread when the cache is fresh; otherwise
 * run() fetches the list in the background, rewrites the cache and then sets updateAvailable,
 * which other threads may read at any time. Both paths use the same steps: readFreshCache,
 * findVersion, isNewer. The stream in use is shared between threads under streamLock, so that a
 * stop request can cancel it.
 */
#include "update/UpdateCheck.h"

#include "common/LeadingInteger.h"

#include <cstdint>
#include <limits>

namespace quorvane::update
{
namespace
{
    // A cache we wrote holds at most a stamp line and 4096 characters of UTF-8; anything
    // beyond this is damage and is not worth a large read on the message thread.
    constexpr size_t maxCacheBytes = 64 * 1024;

    // Enough bytes for 4096 characters of UTF-8.
    constexpr int maxVersionsBytes = UpdateCheck::maxVersionsChars * 4;

    long long leadingInteger (const juce::String& text) noexcept
    {
        return quorvane::text::leadingInteger<long long> ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    }
} // namespace

UpdateCheck::UpdateCheck() : UpdateCheck (Config {}) {}

// A null clock falls back to the system time, while a null openInBrowser is kept and makes
// openPage() return false.
UpdateCheck::UpdateCheck (Config config)
    : juce::Thread ("Quorvane update check"),
      productSlug (config.productSlug),
      productName (config.productName),
      version (config.version),
      versionsUrl (config.siteUrl + "/downloads/versions.txt"),
      pageUrl (config.siteUrl + "/download/" + config.productSlug + "/"),
      cacheFile (config.cacheFile),
      clock (config.clock != nullptr ? std::move (config.clock) : []
                 { return currentTimeMs(); }),
      openInBrowser (std::move (config.openInBrowser)),
      connectionTimeoutMs (config.connectionTimeoutMs)
{
    // Needed for exitSignalSent() to be called when the thread is told to stop.
    addListener (this);
}

UpdateCheck::~UpdateCheck()
{
    // The thread must end before the members it uses are destroyed, and the listener has to stay
    // registered until then because the stop signal reaches the stream through it.
    stopThread (stopTimeoutMs);
    removeListener (this);
}

bool UpdateCheck::start()
{
    // The exchange lets exactly one caller through, even if two arrive together; the flag is not
    // reset, so an object checks once.
    if (started.exchange (true))
        return false;

    juce::String text;
    if (readFreshCache (cacheFile, text, clock()))
    {
        // A cache holding only a stamp gives an empty version, which isNewer() answers with false.
        updateAvailable.exchange (isNewer (findVersion (text, productName), version));
        return true;
    }

    startThread (juce::Thread::Priority::background);
    return true;
}

bool UpdateCheck::openPage() const
{
    if (openInBrowser == nullptr || ! isTrustedAddress (pageUrl))
        return false;

    return openInBrowser (juce::URL (pageUrl));
}

//==============================================================================
bool UpdateCheck::readFreshCache (const juce::File& cache, juce::String& text, long long nowMs)
{
    // A missing or unreadable file leaves this block empty and is handled below like an empty
    // cache.
    juce::MemoryBlock bytes;
    if (cache.existsAsFile())
        if (auto in = cache.createInputStream())
            in->readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxCacheBytes));

    const auto content = decodeText (bytes.getData(), bytes.getSize());
    const auto lineEnd = content.indexOfChar ('\n');

    const auto stamp = leadingInteger (content.upToFirstOccurrenceOf ("\n", false, false));
    // Filled in even when the cache turns out stale, and run() relies on that to keep the old list
    // if the fetch brings nothing.
    text = lineEnd >= 0 ? content.substring (lineEnd + 1) : juce::String();

    // Unsigned, so a stamp in the future counts as stale.
    const auto age = static_cast<std::uint64_t> (nowMs) - static_cast<std::uint64_t> (stamp);
    // With now at 1000 and a stamp of 2000 the difference wraps to nearly 2^64, far above the
    // 86,400,000 ms allowed. An age of exactly 24 hours is already stale.
    return stamp > 0 && age < static_cast<std::uint64_t> (cacheLifetimeMs);
}

// Returns the version from the first line made of the name, a space and a dotted number, or an
// empty string. For the name "Echo", the line "Echo Plus 2.0" passes the prefix test but leaves
// "Plus 2.0", whose letters rule it out, so the search goes on to "Echo 1.4" and returns "1.4".
juce::String UpdateCheck::findVersion (const juce::String& text, const juce::String& name)
{
    const auto prefix = name + " ";

    for (auto rest = text;;)
    {
        const auto lineEnd = rest.indexOfChar ('\n');
        const auto line = (lineEnd >= 0 ? rest.substring (0, lineEnd) : rest).trim();

        if (line.startsWith (prefix))
        {
            const auto candidate = line.substring (name.length()).trim();
            if (candidate.containsOnly ("0123456789.") && candidate.containsAnyOf ("0123456789"))
                return candidate;
        }

        if (lineEnd < 0)
            return {};

        rest = rest.substring (lineEnd + 1);
    }
}

// Compares field by field as numbers, not as text, so 1.10 is newer than 1.9. The first differing
// field decides; equal versions, or an empty one on either side, give false.
bool UpdateCheck::isNewer (const juce::String& a, const juce::String& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;

    juce::StringArray fieldsA, fieldsB;
    fieldsA.addTokens (a, ".", "");
    fieldsB.addTokens (b, ".", "");

    // Runs to the longer field count; StringArray returns an empty string for an index past its
    // end, so the shorter version needs no padding.
    for (int i = 0; i < juce::jmax (fieldsA.size(), fieldsB.size()); ++i)
    {
        const auto x = leadingInteger (fieldsA[i]);
        const auto y = leadingInteger (fieldsB[i]);
        if (x != y)
            return x > y;
    }
    return false;
}

long long UpdateCheck::currentTimeMs()
{
    return static_cast<long long> (juce::Time::currentTimeMillis());
}

juce::File UpdateCheck::defaultCacheFile()
{
    // On macOS JUCE's application data directory is the user's Library folder, hence the extra
    // "Application Support" step.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Quorvane Audio")
        .getChildFile ("update-check.txt");
}

bool UpdateCheck::isTrustedAddress (const juce::String& address)
{
    if (address.containsAnyOf (" \t\r\n\\") || address.containsChar (0x7f))
        return false;

    const juce::URL url (address);
    const auto scheme = url.getScheme();
    const auto domain = url.getDomain();

    // Requires the scheme to be spelled out in the address itself, so a bare host name is refused.
    if (domain.isEmpty() || ! address.startsWithIgnoreCase (scheme + "://"))
        return false;

    return scheme.equalsIgnoreCase ("https")
        || (scheme.equalsIgnoreCase ("http") && domain == "127.0.0.1");
}

juce::String UpdateCheck::decodeText (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (bytes == nullptr)
        return {};

    size_t i = 0;
    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        i = 3;

    juce::MemoryOutputStream clean (numBytes + 1);

    while (i < numBytes)
    {
        const auto lead = bytes[i];
        size_t length = 0;
        std::uint32_t minimum = 0;

        // JUCE strings are null-terminated, so a NUL kept here would cut off the text after it.
        if (lead == 0)
        {
            ++i;
            continue;
        }

        // The lead byte fixes the sequence length and the smallest code point that needs it. Bytes
        // outside these ranges, such as a stray continuation byte or 0xc0, leave length at 0 and
        // fail the test below.
        if (lead < 0x80)
        {
            length = 1;
        }
        else if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
            minimum = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            minimum = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            minimum = 0x10000;
        }

        bool valid = length > 0 && i + length <= numBytes;
        // The mask keeps the payload bits of the lead byte, 0x0f for length 3. For e2 82 ac that
        // gives 0x2, then 0x82, then 0x20ac.
        std::uint32_t codePoint = length == 1 ? lead : (lead & (0x7fu >> length));

        for (size_t k = 1; valid && k < length; ++k)
        {
            valid = (bytes[i + k] & 0xc0) == 0x80;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // Rejects overlong forms, such as e0 80 80 for zero, and the surrogate range, which UTF-8
        // does not allow.
        valid = valid && codePoint >= minimum && codePoint <= 0x10ffff
            && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);

        if (valid)
        {
            clean.write (bytes + i, length);
            i += length;
        }
        else
        {
            // Skips a single byte rather than the claimed length, so a good character right after
            // a broken lead byte is kept.
            ++i;
        }
    }

    return juce::String::fromUTF8 (static_cast<const char*> (clean.getData()),
                                   static_cast<int> (clean.getDataSize()));
}

//==============================================================================
void UpdateCheck::run()
{
    // Read once, before the download, so the age test and the new stamp use the same moment.
    const auto now = clock();
    juce::String text;

    if (! readFreshCache (cacheFile, text, now))
    {
        const auto body = fetch();
        // A body without a usable line for this product is ignored, and text keeps what the stale
        // cache held, so an update already known is not forgotten after a failed fetch.
        if (findVersion (body, productName).isNotEmpty())
            text = body;

        // Must come before writeCache(): a fetch cut short by a stop would otherwise count as
        // today's try.
        if (threadShouldExit())
            return;

        // The stamp is renewed even when the fetch failed, so a dead site costs one try a day.
        writeCache (now, text);
    }

    updateAvailable.exchange (isNewer (findVersion (text, productName), version));
}

juce::String UpdateCheck::fetch()
{
    if (! isTrustedAddress (versionsUrl))
        return {};

    juce::WebInputStream stream (juce::URL (versionsUrl), false);
    stream.withConnectionTimeout (connectionTimeoutMs);

    // Published so a stop request can cancel a blocked connect or read from the other thread.
    {
        // Checking for exit and publishing under one lock leaves no gap: a stop is either seen
        // here or finds the stream in exitSignalSent().
        const std::lock_guard<std::mutex> lock (streamLock);
        if (threadShouldExit())
            return {};
        activeStream = &stream;
    }

    // Declared after the stream and so destroyed before it, on each way out; the pointer is
    // cleared before the stream it points to goes away.
    const struct Unpublish
    {
        UpdateCheck& owner;
        ~Unpublish()
        {
            const std::lock_guard<std::mutex> lock (owner.streamLock);
            owner.activeStream = nullptr;
        }
    } unpublish { *this };

    if (! stream.connect (nullptr) || threadShouldExit() || stream.getStatusCode() != 200)
        return {};

    juce::MemoryBlock body;
    char chunk[1024];

    while (static_cast<int> (body.getSize()) < maxVersionsBytes && ! threadShouldExit())
    {
        const auto wanted = juce::jmin (static_cast<int> (sizeof (chunk)), maxVersionsBytes - static_cast<int> (body.getSize()));
        const auto got = stream.read (chunk, wanted);
        // Zero or a negative count ends the loop, and the bytes already received are still used.
        if (got <= 0)
            break;
        body.append (chunk, static_cast<size_t> (got));
    }

    if (threadShouldExit())
        return {};

    // The byte limit can split the last character; decodeText() drops the broken piece before the
    // text is cut to its character limit.
    return decodeText (body.getData(), body.getSize()).substring (0, maxVersionsChars);
}

void UpdateCheck::exitSignalSent()
{
    const std::lock_guard<std::mutex> lock (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

void UpdateCheck::writeCache (long long nowMs, const juce::String& text) const
{
    if (! cacheFile.getParentDirectory().createDirectory())
        return;

    // Written beside the cache and moved over it, so another host never reads half a file.
    juce::TemporaryFile temp (cacheFile);
    {
        // The inner scope closes the file before it is moved over the cache. Any early return
        // leaves the old cache in place.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return;

        const auto stamp = juce::String (static_cast<juce::int64> (nowMs)) + "\n";
        if (! out.write (stamp.toRawUTF8(), stamp.getNumBytesAsUTF8())
            || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return;

        // Written bytes may still sit in the stream's buffer, so the status is tested only after
        // the flush.
        out.flush();
        if (out.getStatus().failed())
            return;
    }

    temp.overwriteTargetFileWithTemporary();
}
} // namespace quorvane::update
