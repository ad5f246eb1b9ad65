/*
 * Translates the plug-in's state to and from a JSON array of three elements: version text,
 * non-parameter values and parameters, the last two as flat lists alternating name and value.
 * Saving runs toJson, then writeUtf16; loading runs parse, then the restore functions, which check
 * the shape themselves. Loading matches by name, not by position, so unknown names are skipped and
 * known ones missing from a usable list go back to their defaults.
 */
#include "StateSerializer.h"

namespace brantel::foundation::StateSerializer
{
namespace
{
    // A value of the wrong type or a non-finite one becomes 0, which the callers then clamp: for a
    // range of 20 to 20000 it ends up as 20.
    double numberOrZero (const nlohmann::json& j)
    {
        if (! j.is_number())
            return 0.0;
        const auto d = j.get<double>();
        return std::isfinite (d) ? d : 0.0;
    }

    bool differs (float a, float b)
    {
        return ! juce::approximatelyEqual (a, b);
    }

    bool isPairList (const nlohmann::json& j)
    {
        // The even length is what lets the restore loops read element i + 1 unchecked. An empty
        // list is refused too, so it changes nothing instead of resetting everything.
        return j.is_array() && ! j.empty() && j.size() % 2 == 0;
    }

    juce::String toJuceString (const nlohmann::json& j)
    {
        // get_ref throws on anything but a string, so callers test is_string first.
        return juce::String::fromUTF8 (j.get_ref<const std::string&>().c_str());
    }

    // Example: 0x20ac takes the three-byte branch and gives e2 82 ac.
    void appendUtf8 (std::string& out, uint32_t cp)
    {
        if (cp < 0x80)
        {
            out += static_cast<char> (cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char> (0xc0 | (cp >> 6));
            out += static_cast<char> (0x80 | (cp & 0x3f));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char> (0xe0 | (cp >> 12));
            out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (cp & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (cp >> 18));
            out += static_cast<char> (0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (cp & 0x3f));
        }
    }

    std::string utf16ToUtf8 (const uint8_t* bytes, size_t numBytes, bool littleEndian)
    {
        // An odd trailing byte is dropped.
        const auto numUnits = numBytes / 2;
        auto unit = [&] (size_t i) -> uint32_t
        {
            const auto lo = bytes[2 * i + (littleEndian ? 0 : 1)];
            const auto hi = bytes[2 * i + (littleEndian ? 1 : 0)];
            return static_cast<uint32_t> (lo | (hi << 8));
        };

        std::string out;
        out.reserve (numUnits);
        for (size_t i = 0; i < numUnits; ++i)
        {
            const auto u = unit (i);
            if (u >= 0xd800 && u <= 0xdbff && i + 1 < numUnits)
            {
                const auto next = unit (i + 1);
                if (next >= 0xdc00 && next <= 0xdfff)
                {
                    // Joins a surrogate pair: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
                    // 0x1f600. The extra increment skips the second half, which has been used.
                    appendUtf8 (out, 0x10000 + ((u - 0xd800) << 10) + (next - 0xdc00));
                    ++i;
                    continue;
                }
            }
            // A surrogate without its partner becomes the replacement character; encoded as it
            // stands it would be invalid UTF-8, and the parser would reject the whole text.
            appendUtf8 (out, (u >= 0xd800 && u <= 0xdfff) ? 0xfffdu : u);
        }
        return out;
    }
} // namespace

// Saves the plain value, the choice index or the state rather than the 0 to 1 position, the same
// form applyToParameter reads back. Any other kind is saved as null.
nlohmann::json parameterToJson (const juce::RangedAudioParameter& param)
{
    if (auto* f = dynamic_cast<const juce::AudioParameterFloat*> (&param))
        return static_cast<double> (f->get());
    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return c->getIndex();
    if (auto* b = dynamic_cast<const juce::AudioParameterBool*> (&param))
        return b->get();
    return nullptr;
}

bool applyToParameter (juce::RangedAudioParameter& param, const nlohmann::json& value)
{
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param))
    {
        // The limit to 1e30 comes before the cast because converting a double beyond float's range
        // is undefined; 1e300 thus ends at the range's end.
        const auto v = juce::jlimit (f->range.start, f->range.end, static_cast<float> (juce::jlimit (-1.0e30, 1.0e30, numberOrZero (value))));
        // An unchanged value returns before the host is told, so restoring the same state produces
        // no edits.
        if (! differs (v, f->get()))
            return false;
        setNormalisedNotifyingHost (*f, f->convertTo0to1 (v));
        return true;
    }

    if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (&param))
    {
        const auto maxIndex = static_cast<double> (c->choices.size() - 1);
        // Clamps, then drops the fraction: with four choices, 2.7 gives 2, 9 gives 3 and -1 gives
        // 0.
        const auto index = static_cast<int> (juce::jlimit (0.0, maxIndex, numberOrZero (value)));
        if (index == c->getIndex())
            return false;
        setNormalisedNotifyingHost (*c, c->convertTo0to1 (static_cast<float> (index)));
        return true;
    }

    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (&param))
    {
        // Only a JSON true switches it on; the number 1 or the text "true" counts as off.
        const auto on = value.is_boolean() && value.get<bool>();
        if (on == b->get())
            return false;
        setNormalisedNotifyingHost (*b, on ? 1.0f : 0.0f);
        return true;
    }

    return false;
}

nlohmann::json toJson (const juce::String& version, const NonParamState& nonParams, const ParamHolder& params, const Overrides& overrides)
{
    auto nonParamJson = nlohmann::json::array();
    for (auto* value : nonParams.getValues())
    {
        nonParamJson.push_back (value->getName().toStdString());
        // An override is written in place of the value's own serialize(), which is then not
        // called.
        if (auto it = overrides.find (value->getName()); it != overrides.end())
            nonParamJson.push_back (it->second);
        else
            nonParamJson.push_back (value->serialize());
    }

    auto paramJson = nlohmann::json::array();
    params.doForAllParameters (
        [&paramJson] (juce::RangedAudioParameter& param, size_t)
        {
            paramJson.push_back (param.getParameterID().toStdString());
            paramJson.push_back (parameterToJson (param));
        });

    return nlohmann::json::array ({ version.toStdString(), std::move (nonParamJson), std::move (paramJson) });
}

void writeUtf16 (const nlohmann::json& value, juce::MemoryBlock& destination, int indent)
{
    // The replace handler swaps invalid UTF-8 for the replacement character, where the default
    // handler would throw and lose the save.
    const auto utf8 = value.dump (indent, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));

    // Appends to what the block already holds; the byte order mark is written only when it is
    // empty, so it can only stand at the start.
    juce::MemoryOutputStream out (destination, true);
    if (destination.isEmpty())
    {
        out.writeByte (static_cast<char> (0xff));
        out.writeByte (static_cast<char> (0xfe));
    }

    // Written unit by unit so the bytes are little-endian on any machine.
    for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
    {
        // The iterator yields whole code points, so those above 0xffff must be split again:
        // 0x1f600 less 0x10000 is 0xf600, giving d83d and de00.
        juce::juce_wchar c = *p;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out.writeShort (static_cast<short> (0xd800 + (c >> 10)));
            out.writeShort (static_cast<short> (0xdc00 + (c & 0x3ff)));
        }
        else
        {
            out.writeShort (static_cast<short> (c));
        }
    }
}

std::string readText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size == 0)
        return {};

    // A byte order mark selects the decoding and is stripped, since it is not part of the JSON.
    if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe)
        return utf16ToUtf8 (bytes + 2, size - 2, true);
    if (size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff)
        return utf16ToUtf8 (bytes + 2, size - 2, false);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return std::string (reinterpret_cast<const char*> (bytes + 3), size - 3);

    // Without a mark the bytes are taken as UTF-8.
    return std::string (reinterpret_cast<const char*> (bytes), size);
}

bool nestsTooDeeply (std::string_view text)
{
    // The parser stops at the first error in malformed text, and up to there the brackets
    // counted here are the ones it would build: counting is enough, no validation needed.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (inString)
        {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are still ignored.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maximumNesting)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Stray closing brackets stop at zero; a negative depth would let later openers exceed
            // the limit uncounted.
            --depth;
        }
    }
    return false;
}

nlohmann::json parse (const void* data, size_t size)
{
    const auto text = readText (data, size);
    // Too deep and malformed text both come back as a discarded value, which is not an array and
    // so fails isStateBlock. The false below turns parse exceptions off.
    if (nestsTooDeeply (text))
        return nlohmann::json::value_t::discarded;
    return nlohmann::json::parse (text, nullptr, false);
}

bool isStateBlock (const nlohmann::json& state)
{
    return state.is_array() && state.size() == 3;
}

void restoreNonParameters (const nlohmann::json& state, NonParamState& nonParams)
{
    if (! isStateBlock (state))
        return;

    if (const auto& values = state[1]; isPairList (values))
    {
        std::vector<StateValueBase*> seen;
        for (size_t i = 0; i < values.size(); i += 2)
        {
            if (! values[i].is_string())
                continue;
            if (auto* value = nonParams.getValue (toJuceString (values[i])))
            {
                value->deserialize (values[i + 1]);
                // Recorded whatever deserialize made of the content, so the loop below does not
                // reset it. If a name appears twice, the later entry is applied last.
                seen.push_back (value);
            }
        }

        // Values the block does not mention are reset, so nothing from the previous state survives
        // into the restored one.
        for (auto* value : nonParams.getValues())
            if (std::find (seen.begin(), seen.end(), value) == seen.end())
                value->reset();
    }
}

void restoreParameters (const nlohmann::json& state, ParamHolder& params)
{
    if (! isStateBlock (state))
        return;

    if (const auto& paramValues = state[2]; isPairList (paramValues))
    {
        std::vector<juce::RangedAudioParameter*> seen;
        for (size_t i = 0; i < paramValues.size(); i += 2)
        {
            if (! paramValues[i].is_string())
                continue;
            if (auto* param = params.getParameter (toJuceString (paramValues[i])))
            {
                applyToParameter (*param, paramValues[i + 1]);
                seen.push_back (param);
            }
        }

        // Without one recognised identifier the list is taken as foreign and the parameters stay
        // as they are. The non-parameter list has no such guard: there, a list of unknown names
        // resets all values.
        if (! seen.empty())
        {
            params.doForAllParameters (
                [&seen] (juce::RangedAudioParameter& param, size_t)
                {
                    // Both sides are normalised. Parameters already at their default are left
                    // alone, which spares the host an empty edit.
                    if (std::find (seen.begin(), seen.end(), &param) == seen.end() && param.getValue() != param.getDefaultValue())
                        resetToDefault (param);
                });
        }
    }
}

bool restore (const nlohmann::json& state, NonParamState& nonParams, ParamHolder& params, juce::String& versionOut)
{
    // The result speaks only for the outer shape: true does not mean that a value was recognised
    // or changed.
    if (! isStateBlock (state))
        return false;

    // A version that is not text leaves versionOut as the caller set it.
    if (state[0].is_string())
        versionOut = toJuceString (state[0]);

    // Parameters go first, so non-parameter values are deserialized with the restored parameters
    // already in place.
    restoreParameters (state, params);
    restoreNonParameters (state, nonParams);
    return true;
}

} // namespace brantel::foundation::StateSerializer
