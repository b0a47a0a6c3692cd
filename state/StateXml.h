#pragma once

#include <JuceHeader.h>

namespace quorvane::state
{
/** Rewrites an element of one version into the next, in place. */
using Migration = std::function<void (juce::XmlElement&, int fromVersion)>;

/** The tree's state as an element, stamped with "stateVersion". Takes the tree's state lock. */
std::unique_ptr<juce::XmlElement> toXml (juce::AudioProcessorValueTreeState& tree, int version);

/** Applies a stored element to the tree: migrates older versions, fills missing or non-finite
    values with defaults and replaces the tree's state. A foreign root tag changes nothing. */
void loadXml (juce::AudioProcessorValueTreeState& tree, int currentVersion, const Migration& migrate,
              juce::XmlElement xml);

/** Parses outside bytes (a host's state, a preset file) as an XML document. Bytes that are not
    valid UTF-8 (overlong forms and surrogates included) are refused before the framework's parser
    sees them: it reads past the end of text that ends inside a multi-byte sequence, and changes a
    name holding an overlong form on every save and restore. The text ends at a zero byte. The
    reader also loops forever on a processing instruction inside an element and reads past the
    end after a character reference the text ends inside, so documents with a processing
    instruction after the declaration or a character reference without its ";" are refused too.
    An initial UTF-8 byte-order mark is allowed. */
std::unique_ptr<juce::XmlElement> parseUtf8Xml (const void* data, size_t numBytes);

/** The framework's XML-in-bytes block (magic, length, text, terminating 0) unwrapped and parsed;
    null when the block is short, has the wrong magic or length, or its text does not parse. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

/** atoi-like: leading blanks and a sign allowed, 0 for text that does not start with a number. */
int parseLeadingInt (const juce::String& text);

/** The layout version a stored element declares, within the versions the migration knows: 1 when
    missing or below 1, currentVersion when newer (applied without migration). Outside text can
    claim any number, and the steps to run must stay bounded by the versions that exist. */
int storedVersion (const juce::XmlElement& xml, int currentVersion);

/** Brings an element from its stored version up to currentVersion, one step per version; returns
    the number of steps run. */
int migrateToCurrent (juce::XmlElement& xml, int currentVersion, const Migration& migrate);

/** Every "value" of the element's children made safe for the framework's number reader, which
    overflows on an exponent of many digits: such a value is read here instead (it comes out
    infinite or zero) and written back as plain text. Run on outside text before any value of it
    is read as a number. */
void tameOutsideNumbers (juce::XmlElement& xml);
} // namespace quorvane::state
