#include "state/StateXml.h"

#include "common/LeadingInteger.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace quorvane::state
{
namespace
{
    bool readsAsNonFinite (const juce::String& text)
    {
        const auto t = text.trim().toLowerCase().trimCharactersAtStart ("+-");
        return t.startsWith ("nan") || t.startsWith ("inf") || ! std::isfinite (text.getDoubleValue());
    }
    /** Outside XML may repeat an attribute. The framework reads the first when asked but writes
        the last when it saves, so a restore and the next save would disagree: keep the first. */
    void keepFirstOfRepeatedAttributes (juce::XmlElement& element)
    {
        juce::StringArray names, values;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (names.contains (element.getAttributeName (i)))
                continue;
            names.add (element.getAttributeName (i));
            values.add (element.getAttributeValue (i));
        }
        if (names.size() != element.getNumAttributes())
        {
            element.removeAllAttributes();
            for (int i = 0; i < names.size(); ++i)
                element.setAttribute (names[i], values[i]);
        }
        for (auto* child : element.getChildIterator())
            keepFirstOfRepeatedAttributes (*child);
    }

    void tameHugeExponent (juce::XmlElement& child)
    {
        const auto text = child.getStringAttribute ("value");
        const auto e = text.indexOfAnyOf ("eE");
        if (e < 0 || text.substring (e + 1).trimCharactersAtStart ("+-0").retainCharacters ("0123456789").length() < 6)
            return;
        child.setAttribute ("value", std::strtod (text.toRawUTF8(), nullptr));
    }

    /** UTF-8 as the standard has it. The framework's own check lets through overlong forms
        ("\xc0\xad" for "-") and encoded surrogates; its reader then counts such a name one way
        and copies it another, so the name loses a character each time the state is saved and
        restored. */
    bool isStandardUtf8 (const char* text, size_t numBytes)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);
        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                : lead >= 0xf0 && lead <= 0xf4                                                    ? 4
                                                                                                  : 0;
            if (length == 0 || numBytes - i < length)
                return false;

            juce::uint32 code = lead & (0x7fu >> length);
            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (bytes[i + k] & 0x3fu);
            }

            constexpr juce::uint32 shortest[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (code < shortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += length;
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUtf8Xml (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    if (numBytes >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    // The text ends at a zero byte (a host's block carries one). The framework's check stops
    // there but its reader may read on past it, into bytes nobody checked.
    numBytes = std::min (numBytes, std::string_view (bytes, numBytes).find ('\0'));
    if (numBytes == 0 || ! isStandardUtf8 (bytes, numBytes))
        return {};

    // A processing instruction after the declaration followed by text sends the framework's
    // reader into an endless loop; our documents never carry one there.
    const std::string_view text (bytes, numBytes);
    auto start = text.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && text.compare (start, 2, "<?") == 0)
        start = text.find ("?>", start);
    if (start != std::string_view::npos && text.find ("<?", start) != std::string_view::npos)
        return {};

    // A character reference the text ends inside sends the framework's reader past the end;
    // well-formed XML closes every one with ";".
    for (auto at = text.find ("&#"); at != std::string_view::npos; at = text.find ("&#", at + 2))
    {
        auto first = at + 2;
        const auto hex = first < text.size() && (text[first] == 'x' || text[first] == 'X');
        first += hex ? 1 : 0;
        const auto end = text.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789", first);
        if (end == first || end == std::string_view::npos || text[end] != ';')
            return {};
    }

    return juce::parseXML (juce::String::fromUTF8 (bytes, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (length <= 0)
        return {};

    return parseUtf8Xml (static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, length));
}

int parseLeadingInt (const juce::String& text)
{
    return quorvane::text::leadingInteger<int> ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

int storedVersion (const juce::XmlElement& xml, int currentVersion)
{
    if (! xml.hasAttribute ("stateVersion"))
        return 1;
    return std::clamp (parseLeadingInt (xml.getStringAttribute ("stateVersion")), 1, std::max (1, currentVersion));
}

int migrateToCurrent (juce::XmlElement& xml, int currentVersion, const Migration& migrate)
{
    if (migrate == nullptr)
        return 0;
    int steps = 0;
    for (auto v = storedVersion (xml, currentVersion); v < currentVersion; ++v, ++steps)
        migrate (xml, v);
    return steps;
}

void tameOutsideNumbers (juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
        if (child->hasAttribute ("value"))
            tameHugeExponent (*child);
}

std::unique_ptr<juce::XmlElement> toXml (juce::AudioProcessorValueTreeState& tree, int version)
{
    auto xml = tree.copyState().createXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (tree.state.getType());
    xml->setAttribute ("stateVersion", version);
    return xml;
}

void loadXml (juce::AudioProcessorValueTreeState& tree, int currentVersion, const Migration& migrate,
              juce::XmlElement xml)
{
    if (! xml.getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return;

    keepFirstOfRepeatedAttributes (xml);
    tameOutsideNumbers (xml);
    migrateToCurrent (xml, currentVersion, migrate);

    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto* child = xml.getChildByAttribute ("id", ranged->paramID);
        if (child == nullptr)
        {
            child = xml.createNewChildElement ("PARAM");
            child->setAttribute ("id", ranged->paramID);
        }

        if (! child->hasAttribute ("value") || readsAsNonFinite (child->getStringAttribute ("value")))
            child->setAttribute ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }

    xml.setAttribute ("stateVersion", currentVersion);
    // A tag that differs only in case would otherwise rename the tree's type.
    xml.setTagName (tree.state.getType().toString());
    tree.replaceState (juce::ValueTree::fromXml (xml));
}
} // namespace quorvane::state
