#pragma once

namespace brantel
{
class PluginEditor;

// Placeholder until the controller that wires the editor's buttons together is built.
class EditorController
{
public:
    explicit EditorController (PluginEditor&) {}
};

} // namespace brantel
