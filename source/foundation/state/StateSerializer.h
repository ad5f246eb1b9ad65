#pragma once

#include "NonParamState.h"
#include "ParamHolder.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string_view>

namespace brantel::foundation::StateSerializer
{
/** Values written in place of a named non-parameter value's current one. */
using Overrides = std::map<juce::String, nlohmann::json>;

/** [version, [name, value, ...], [id, value, ...]]: non-parameters in registration order, parameters in host order. */
nlohmann::json toJson (const juce::String& version, const NonParamState& nonParams, const ParamHolder& params, const Overrides& overrides = {});

/**
    UTF-16LE text, compact unless an indentation is given; the byte-order mark FF FE only when
    the destination starts empty.
*/
void writeUtf16 (const nlohmann::json& value, juce::MemoryBlock& destination, int indent = -1);

/** A parameter's plain value: a number for float kinds, the choice number, or true/false. */
nlohmann::json parameterToJson (const juce::RangedAudioParameter& param);

/**
    Sets the parameter from a JSON value when that differs from its current value, announcing
    the change; wrong types read as 0 or false. Returns whether the value changed.
*/
bool applyToParameter (juce::RangedAudioParameter& param, const nlohmann::json& value);

/**
    The bytes as UTF-8: UTF-16 of either byte order when a byte-order mark says so, UTF-8
    otherwise. A trailing odd byte is dropped and lone surrogates become U+FFFD, so any input
    gives well-formed text.
*/
std::string readText (const void* data, size_t size);

/**
    The deepest nesting of arrays and objects that a reader accepts. State blocks, presets and
    settings nest at most five deep; nlohmann's copies, comparisons and dumps recurse once per
    level, so a hostile file a few megabytes long would otherwise overflow the stack.
*/
constexpr int maximumNesting = 32;

/**
    Whether JSON text nests arrays and objects deeper than maximumNesting; brackets inside
    strings do not count. Linear and without recursion, so it can look at any input before the
    parser builds anything from it.
*/
bool nestsTooDeeply (std::string_view text);

/**
    Parses without throwing; anything that is not JSON, or nests deeper than maximumNesting,
    comes back as a discarded value.
*/
nlohmann::json parse (const void* data, size_t size);

/** Whether the value has the shape of a state block: [version, non-parameters, parameters]. */
bool isStateBlock (const nlohmann::json& state);

/**
    Applies the parameters of a state block, announcing each change to the host: those it names
    take its values (wrong types read as 0 or false), every other returns to its default; a
    block whose parameter list is empty or missing changes none. Any thread.
*/
void restoreParameters (const nlohmann::json& state, ParamHolder& params);

/**
    Applies the non-parameter values of a state block in their order; every value it does not
    name returns to its default, unless it names none. Names that are not strings or match
    nothing are skipped; wrong value types read as "", false or (0, 0). Message thread.
*/
void restoreNonParameters (const nlohmann::json& state, NonParamState& nonParams);

/**
    Applies a whole state block; the parameters first. A value that is not a state block
    changes nothing and returns false.
*/
bool restore (const nlohmann::json& state, NonParamState& nonParams, ParamHolder& params, juce::String& versionOut);

} // namespace brantel::foundation::StateSerializer
